/* A sound device that opens but gives no context, as one whose backend cannot be set up for
 * playing: loaded with LD_PRELOAD into the play command's audio probe and the game. OpenAL
 * Soft's null output still gives one, as it does on any machine, so that a game told to play
 * without sound can. The device is told by its full name, as OpenAL Soft 1.19 names every
 * device "OpenAL Soft" when asked for the short one. */
#define _GNU_SOURCE
#include <AL/alc.h>
#include <dlfcn.h>
#include <stddef.h>
#include <string.h>

typedef ALCcontext* (*CreateContext)(ALCdevice*, const ALCint*);
typedef const ALCchar* (*GetString)(ALCdevice*, ALCenum);

ALC_API ALCcontext* ALC_APIENTRY alcCreateContext(ALCdevice* device, const ALCint* attributes) {
    /* Looked up rather than linked, as the library reaches the launcher's shell and tools too. */
    CreateContext const create = (CreateContext)dlsym(RTLD_NEXT, "alcCreateContext");
    GetString const getString = (GetString)dlsym(RTLD_NEXT, "alcGetString");
    const ALCchar* const name = getString(device, ALC_ALL_DEVICES_SPECIFIER);
    if (name != NULL && strcmp(name, "No Output") == 0)
        return create(device, attributes);
    return NULL;
}
