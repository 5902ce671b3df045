/* Measures any OpenGL program from inside, the way frame_benchmark measures the game: loaded
 * with LD_PRELOAD, it counts the program's buffer swaps and, after VURN_FRAMES counted frames
 * (after 60 warm-up frames), prints the same figures as frame_benchmark and ends the program.
 * The start counts from VURN_START_NS (nanoseconds of the real-time clock), which the caller
 * sets just before starting the program. Built and used by tools/frame-benchmark-compare. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

enum { warmUpFrames = 60 };

static double now(clockid_t clock) {
    struct timespec t;
    clock_gettime(clock, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static double cpuSeconds(void) {
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return (double)(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           (double)(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

static long peakResidentKiB(void) {
    FILE* status = fopen("/proc/self/status", "r");
    char line[256];
    long kib = 0;
    while (status && fgets(line, sizeof line, status))
        if (strncmp(line, "VmHWM:", 6) == 0)
            kib = atol(line + 6);
    if (status)
        fclose(status);
    return kib;
}

void glXSwapBuffers(void* display, unsigned long drawable) {
    static void (*swap)(void*, unsigned long);
    static long frame;
    static double firstFrame, cpuFrom, wallFrom;
    if (!swap)
        swap = (void (*)(void*, unsigned long))dlsym(RTLD_NEXT, "glXSwapBuffers");
    swap(display, drawable);
    long const frames = getenv("VURN_FRAMES") ? atol(getenv("VURN_FRAMES")) : 600;
    if (frame == 0 && getenv("VURN_START_NS"))
        firstFrame = now(CLOCK_REALTIME) - (double)atoll(getenv("VURN_START_NS")) * 1e-9;
    if (frame == warmUpFrames - 1) {
        cpuFrom = cpuSeconds();
        wallFrom = now(CLOCK_MONOTONIC);
    }
    if (++frame == warmUpFrames + frames) {
        printf("frames %ld\ncpu_ms_per_frame %.3f\nwall_ms_per_frame %.3f\n"
               "peak_rss_mib %.1f\nfirst_frame_s %.3f\n",
               frames, (cpuSeconds() - cpuFrom) / (double)frames * 1e3,
               (now(CLOCK_MONOTONIC) - wallFrom) / (double)frames * 1e3,
               (double)peakResidentKiB() / 1024.0, firstFrame);
        fflush(stdout);
        _exit(0);
    }
}
