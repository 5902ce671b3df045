#include "view/View.hpp"

#include "core/TextForm.hpp"
#include "gui/CEGUI.hpp"
#include "view/KeyMap.hpp"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <GLFW/glfw3.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <thread>

namespace text {
// Printed word for word when the window or a frame fails: output, not references, though some
// read like places in a source file. Players' scripts and the tests read them.
constexpr char const* errorLine = "Error ";
constexpr char const* unknownError = "UnknownError";
constexpr char const* spriteTexture = "Pattern match failure in do expression at src\\View:179:5-9";
constexpr char const* spriteBuffers =
    "Pattern match failure in do expression at src\\View:198:3-27";
constexpr char const* backgroundTexture =
    "Pattern match failure in do expression at src\\View:264:5-9";
constexpr char const* backgroundBuffers =
    "Pattern match failure in do expression at src\\View:281:5-14";
constexpr char const* noWindowSystem = "Pattern match failure in do expression at src\\View:67:3-6";
constexpr char const* noWindow = "Pattern match failure in do expression at src\\View:68:3-6";
constexpr char const* mappingVertices = "mapping vertex buffer";
constexpr char const* mappingTexCoords = "mapping texture buffer";
} // namespace text

namespace {

// Each sheet cell starts 40 pixels after the one before, on a 512-pixel sheet.
constexpr float cellStep = 40.0f / 512.0f;
constexpr float sheetSize = 512.0f;
constexpr float tileSize = 32.0f;

constexpr std::array<std::uint16_t, 6> cornerOrder{0, 1, 2, 2, 1, 3};

// Life icons: 16 pixels wide, the first 10 pixels inside the right edge, 26 pixels apart.
constexpr float lifeIconWidth = 16.0f;
constexpr float lifeIconMargin = 10.0f;
constexpr float lifeIconPitch = 26.0f;

struct ErrorWord {
    GLenum code;
    char const* word;
};

constexpr std::array<ErrorWord, 8> errorWords{{
    {GL_INVALID_ENUM, "InvalidEnum"},
    {GL_INVALID_VALUE, "InvalidValue"},
    {GL_INVALID_OPERATION, "InvalidOperation"},
    {GL_INVALID_FRAMEBUFFER_OPERATION, "InvalidFramebufferOperation"},
    {GL_OUT_OF_MEMORY, "OutOfMemory"},
    {GL_STACK_OVERFLOW, "StackOverflow"},
    {GL_STACK_UNDERFLOW, "StackUnderflow"},
    {GL_TABLE_TOO_LARGE, "TableTooLarge"},
}};

[[nodiscard]] std::optional<char const*> errorWord(std::uint32_t code) {
    for (auto const& [known, word] : errorWords)
        if (known == code)
            return word;
    return std::nullopt;
}

// The error-text library has no description for codes it does not know.
[[nodiscard]] std::string unknownErrorText(std::uint32_t code) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "unknown error 0x%04X", code);
    return text.data();
}

} // namespace

std::vector<std::uint16_t> quadIndices(std::int32_t count) {
    std::vector<std::uint16_t> indices;
    indices.reserve(static_cast<std::size_t>(count) * cornerOrder.size());
    for (std::int32_t quad = 0; quad < count; ++quad)
        for (auto const corner : cornerOrder)
            indices.push_back(static_cast<std::uint16_t>(4 * quad + corner));
    return indices;
}

ViewUpdateState appendQuad(SpriteQuad const& quad, QuadFlush const& flush, ViewUpdateState state) {
    if (state.quadCount + 1 >= quadCapacity)
        state = flush(state);
    float const x1 = quad.x;
    float const y1 = quad.y;
    float const x2 = quad.x + quad.width;
    float const y2 = quad.y + quad.height;
    float const s1 = static_cast<float>(quad.column) * cellStep;
    float const s2 = s1 + quad.width / sheetSize;
    float const t1 = static_cast<float>(quad.row) * cellStep;
    float const t2 = t1 + quad.height / sheetSize;
    // The sheet's top row is t = 0, so the lower corners take the larger t: sprites stand upright.
    std::array const positions{x1, y1, x2, y1, x1, y2, x2, y2};
    std::array const texCoords{s1, t2, s2, t2, s1, t1, s2, t1};
    std::ranges::copy(positions, state.vertexPtr);
    std::ranges::copy(texCoords, state.texCoordPtr);
    return {state.vertexPtr + floatsPerQuad, state.texCoordPtr + floatsPerQuad,
            state.quadCount + 1};
}

SpriteQuad tileQuad(float x, float y, std::int32_t column, std::int32_t row) {
    return {x, y, column, row, tileSize, tileSize};
}

ViewUpdateState appendBrickQuads(std::vector<BrickTile> const& tiles, QuadFlush const& flush,
                                 ViewUpdateState state) {
    for (auto const& tile : tiles)
        state = appendQuad(tileQuad(tile.tileX, tile.tileY, tile.cellColumn, tile.cellRow), flush,
                           state);
    return state;
}

float lifeIconX(std::int32_t viewWidth, std::int32_t index) {
    return static_cast<float>(viewWidth) - lifeIconWidth - lifeIconMargin -
           lifeIconPitch * static_cast<float>(index);
}

std::string glErrorLine(std::uint32_t code, char const* description) {
    return std::string(text::errorLine) + errorWord(code).value_or(text::unknownError) + " " +
           showString(description ? std::string(description) : unknownErrorText(code));
}

// ---------------------------------------------------------------------------------------------
// Images, textures and buffers.

namespace {

constexpr char const* spriteSheetPath = "./assets/sprites.png";
constexpr char const* backgroundPath = "assets/background.png";

// The background leaves this strip at the bottom of the window to the score and the lives.
constexpr float bottomStrip = 32.0f;

// Restores the client vertex-array state (enables, pointers, bindings) on every way out.
class ClientAttribScope {
public:
    ClientAttribScope() { glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT); }
    ~ClientAttribScope() { glPopClientAttrib(); }
    ClientAttribScope(ClientAttribScope const&) = delete;
    ClientAttribScope& operator=(ClientAttribScope const&) = delete;
};

// N texture or buffer names from `generate` (glGenTextures, glGenBuffers); a name 0 means
// OpenGL could not make them all, and the set-up cannot go on.
template <std::size_t N, class Generate>
[[nodiscard]] std::array<GLuint, N> generateNames(Generate generate, char const* failure) {
    std::array<GLuint, N> names{};
    generate(N, names.data());
    if (std::ranges::find(names, 0u) != names.end())
        throw WindowSetupError(failure);
    return names;
}

void setTextureParameters(GLint filter) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void uploadIndices(GLuint buffer, std::int32_t quads) {
    auto const indices = quadIndices(quads);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint16_t)), indices.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void drawBackgroundQuad(GLuint texture, GLuint vertexBuffer, GLuint indexBuffer) {
    ClientAttribScope const restore;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    constexpr GLsizei stride = 4 * sizeof(float);
    glVertexPointer(2, GL_FLOAT, stride, nullptr);
    glTexCoordPointer(2, GL_FLOAT, stride, reinterpret_cast<void const*>(2 * sizeof(float)));
    // The background is opaque; blending it would only cost time. It is drawn texel for pixel,
    // so its colours can replace the pixels as they are, with no lighting of the current colour.
    glDisable(GL_BLEND);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

[[nodiscard]] float* mapArrayBuffer(GLuint buffer, char const* failure) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    reserveQuadBuffer();
    auto* const mapped = static_cast<float*>(glMapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY));
    if (!mapped)
        throw std::runtime_error(failure);
    return mapped;
}

void unmapArrayBuffer(GLuint buffer) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    GLint mapped = 0;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_MAPPED, &mapped);
    if (mapped != 0)
        static_cast<void>(glUnmapBuffer(GL_ARRAY_BUFFER));
}

} // namespace

std::int32_t textureSide(std::int32_t n) {
    std::int32_t side = 1;
    while (side < n)
        side *= 2;
    return side;
}

std::array<float, 16> backgroundVertices(IntPair windowSize, IntPair imageSize,
                                         IntPair storageSize) {
    auto const [w, h] = imageSize;
    float const right = static_cast<float>(windowSize.first);
    float const top = static_cast<float>(windowSize.second) - bottomStrip;
    float const s = static_cast<float>(w) / static_cast<float>(storageSize.first);
    float const t = static_cast<float>(h) / static_cast<float>(storageSize.second);
    // The image's top row is t = 0, so the quad's lower corners take the larger t.
    return {0, 0, 0, t, right, 0, s, t, 0, top, 0, 0, right, top, s, 0};
}

std::array<float, 16> backgroundVertices(IntPair windowSize, IntPair imageSize) {
    return backgroundVertices(windowSize, imageSize,
                              {textureSide(imageSize.first), textureSide(imageSize.second)});
}

std::uint32_t loadSpriteTexture() {
    auto const image = readImage(spriteSheetPath);
    auto const [texture] = generateNames<1>(glGenTextures, text::spriteTexture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.pixels.data());
    // Sprites are drawn at their own size: no filtering blurs their pixels.
    setTextureParameters(GL_NEAREST);
    return texture;
}

SpriteBuffers createSpriteBuffers() {
    auto const [vertexBuffer, indexBuffer, texCoordBuffer] =
        generateNames<3>(glGenBuffers, text::spriteBuffers);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    reserveQuadBuffer();
    glBindBuffer(GL_ARRAY_BUFFER, texCoordBuffer);
    reserveQuadBuffer();
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    uploadIndices(indexBuffer, quadCapacity);
    return {vertexBuffer, indexBuffer, texCoordBuffer};
}

std::function<void()> loadBackground(IntPair windowSize) {
    auto const image = readImage(backgroundPath);
    auto const [texture] = generateNames<1>(glGenTextures, text::backgroundTexture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Storage of the image's own size where OpenGL takes any side: the software renderer keeps
    // every texel of the storage in memory, and power-of-two sides would double it here.
    // Otherwise power-of-two sides, which every OpenGL takes; the image fills their corner.
    IntPair const storage = glfwExtensionSupported("GL_ARB_texture_non_power_of_two") == GLFW_TRUE
                                ? IntPair{image.width, image.height}
                                : IntPair{textureSide(image.width), textureSide(image.height)};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, storage.first, storage.second, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE,
                    image.pixels.data());
    // Drawn one texel to one pixel: the nearest texel is the one linear filtering would give,
    // without blending four of them for every pixel.
    setTextureParameters(GL_NEAREST);

    auto const [vertexBuffer, indexBuffer] =
        generateNames<2>(glGenBuffers, text::backgroundBuffers);
    auto const vertices = backgroundVertices(windowSize, {image.width, image.height}, storage);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    uploadIndices(indexBuffer, 1);
    return [texture, vertexBuffer, indexBuffer] {
        drawBackgroundQuad(texture, vertexBuffer, indexBuffer);
    };
}

void drawQuads(std::uint32_t texture, SpriteBuffers const& buffers, std::int32_t count) {
    ClientAttribScope const restore;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, buffers.vertexBuffer);
    glVertexPointer(2, GL_FLOAT, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, buffers.texCoordBuffer);
    glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers.indexBuffer);
    glDrawElements(GL_TRIANGLES, 6 * count, GL_UNSIGNED_SHORT, nullptr);
}

void reserveQuadBuffer() {
    // New storage each time: the driver need not wait for the batch drawn from the old one.
    glBufferData(GL_ARRAY_BUFFER, quadBufferBytes, nullptr, GL_STREAM_DRAW);
}

ViewUpdateState mapQuadBuffers(std::uint32_t vertexBuffer, std::uint32_t texCoordBuffer,
                               ViewUpdateState state) {
    auto* const vertices = mapArrayBuffer(vertexBuffer, text::mappingVertices);
    auto* const texCoords = mapArrayBuffer(texCoordBuffer, text::mappingTexCoords);
    return {vertices, texCoords, state.quadCount};
}

ViewUpdateState unmapQuadBuffers(std::uint32_t vertexBuffer, std::uint32_t texCoordBuffer,
                                 ViewUpdateState state) {
    unmapArrayBuffer(vertexBuffer);
    unmapArrayBuffer(texCoordBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return state;
}

ViewUpdateState flushQuads(View const& view, ViewUpdateState state) {
    auto const drawn = unmapQuadBuffers(view.vertexBuffer, view.texCoordBuffer, state);
    view.draw(drawn.quadCount);
    return mapQuadBuffers(view.vertexBuffer, view.texCoordBuffer, emptyUpdateState);
}

namespace {

[[nodiscard]] QuadFlush flushThrough(View const& view) {
    return [&view](ViewUpdateState full) { return flushQuads(view, full); };
}

} // namespace

ViewUpdateState writeQuad(SpriteQuad const& quad, View const& view, ViewUpdateState state) {
    return appendQuad(quad, flushThrough(view), state);
}

ViewUpdateState writeBrickQuads(std::vector<BrickTile> const& tiles, View const& view,
                                ViewUpdateState state) {
    return appendBrickQuads(tiles, flushThrough(view), state);
}

// ---------------------------------------------------------------------------------------------
// The window scope.

namespace {

constexpr std::array<GLclampf, 4> clearColour{0.5f, 0.5f, 0.5f, 1.0f};

// The window system's own default title: the game gives its window none.
constexpr char const* windowTitle = "GLFW Window";

struct WindowHint {
    int hint;
    int value;
};

constexpr std::array<WindowHint, 13> windowHints{{
    {GLFW_RESIZABLE, GLFW_FALSE},
    {GLFW_RED_BITS, 8},
    {GLFW_GREEN_BITS, 8},
    {GLFW_BLUE_BITS, 8},
    {GLFW_ALPHA_BITS, 0},
    {GLFW_DEPTH_BITS, 0},
    {GLFW_STENCIL_BITS, 0},
    {GLFW_STEREO, GLFW_FALSE},
    // The renderer is fixed-function: any context that offers OpenGL 1.1 and up will do.
    {GLFW_CONTEXT_VERSION_MAJOR, 1},
    {GLFW_CONTEXT_VERSION_MINOR, 1},
    {GLFW_OPENGL_FORWARD_COMPAT, GLFW_FALSE},
    {GLFW_OPENGL_DEBUG_CONTEXT, GLFW_FALSE},
    {GLFW_OPENGL_PROFILE, GLFW_OPENGL_ANY_PROFILE},
}};

[[nodiscard]] int windowKeyOf(PolledKey key) {
    switch (key) {
    case PolledKey::Space:
        return GLFW_KEY_SPACE;
    case PolledKey::Escape:
        return GLFW_KEY_ESCAPE;
    }
    return GLFW_KEY_UNKNOWN;
}

struct ResourceGroup {
    char const* group;
    char const* directory;
};

constexpr std::array<ResourceGroup, 5> resourceGroups{{
    {"imagesets", "assets/gui/imagesets"},
    {"fonts", "assets/gui/fonts"},
    {"schemes", "assets/gui/schemes"},
    {"looknfeel", "assets/gui/looknfeel"},
    {"layouts", "assets/gui/layouts"},
}};

constexpr char const* guiScheme = "OgreTray.scheme";
constexpr char const* guiFont = "DejaVuSans-10";
constexpr char const* cursorImageset = "OgreTrayImages";
constexpr char const* cursorImage = "MouseArrow";

void mouseButtonHandler(GLFWwindow*, int button, int action, int) {
    Gui::mouseButtonCallback(button, action == GLFW_PRESS);
}

void keyHandler(GLFWwindow*, int key, int, int action, int) {
    if (auto const injection = keyInjection(key, action))
        Gui::injectKey(injection->scanCode, injection->pressed);
}

// Every call is one typed character.
void charHandler(GLFWwindow*, unsigned int codePoint) {
    Gui::injectChar(codePoint);
}

// The window system's own description of its latest failure, for the set-up's error.
std::string lastWindowSystemError;

void windowSystemError(int, char const* description) {
    lastWindowSystemError = description ? description : "";
}

[[nodiscard]] GLFWwindow* openWindow(IntPair size) {
    glfwDefaultWindowHints();
    for (auto const& [hint, value] : windowHints)
        glfwWindowHint(hint, value);
    auto* const window = glfwCreateWindow(size.first, size.second, windowTitle, nullptr, nullptr);
    if (!window)
        throw WindowSetupError(text::noWindow, lastWindowSystemError);
    glfwMakeContextCurrent(window);
    return window;
}

} // namespace

std::function<void(int, int)> resizeView(std::int32_t configWidth, std::int32_t configHeight) {
    return [configWidth, configHeight](int width, int height) {
        glViewport(0, 0, width, height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, configWidth, 0, configHeight, 0, 1);
        glMatrixMode(GL_MODELVIEW);
    };
}

namespace {

// A captured cursor's position runs without bound; converting one beyond the integers would be
// undefined.
[[nodiscard]] std::int32_t pixelOf(double coordinate) {
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    if (std::isnan(coordinate))
        return 0;
    return static_cast<std::int32_t>(std::clamp(std::floor(coordinate), lowest, highest));
}

} // namespace

IntPair Window::cursorPosition() const {
    double x = 0;
    double y = 0;
    glfwGetCursorPos(m_handle, &x, &y);
    return {pixelOf(x), pixelOf(y)};
}

void Window::setCursorPosition(IntPair position) const {
    glfwSetCursorPos(m_handle, position.first, position.second);
}

void Window::captureCursor(bool captured) const {
    glfwSetInputMode(m_handle, GLFW_CURSOR, captured ? GLFW_CURSOR_DISABLED : GLFW_CURSOR_NORMAL);
}

bool Window::keyDown(PolledKey key) const {
    return glfwGetKey(m_handle, windowKeyOf(key)) == GLFW_PRESS;
}

bool Window::leftButtonDown() const {
    return glfwGetMouseButton(m_handle, GLFW_MOUSE_BUTTON_LEFT) == GLFW_PRESS;
}

bool Window::open() const {
    return glfwWindowShouldClose(m_handle) == GLFW_FALSE;
}

void Window::pollEvents() const {
    glfwPollEvents();
}

void Window::sleep(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

ViewScope::WindowSystem::WindowSystem() {
    // Installed first, so that the reason for a failed start reaches the set-up's error.
    lastWindowSystemError.clear();
    glfwSetErrorCallback(windowSystemError);
    if (glfwInit() != GLFW_TRUE)
        throw WindowSetupError(text::noWindowSystem, lastWindowSystemError);
}

ViewScope::WindowSystem::~WindowSystem() {
    glfwTerminate();
}

void ViewScope::DestroyWindow::operator()(GLFWwindow* window) const {
    glfwDestroyWindow(window);
}

ViewScope::GuiSystem::GuiSystem() {
    Gui::bootstrapOpenGL();
}

ViewScope::GuiSystem::~GuiSystem() {
    Gui::destroySystemOpenGL();
}

void ViewScope::resized(GLFWwindow* window, int width, int height) {
    static_cast<ViewScope*>(glfwGetWindowUserPointer(window))->m_resize(width, height);
}

ViewScope::ViewScope(ScreenConfig const& config)
    : m_window(openWindow(config.windowSize)),
      m_resize(resizeView(config.windowSize.first, config.windowSize.second)) {
    GLFWwindow* const window = m_window.get();
    glfwSetWindowUserPointer(window, this);
    // The window system does not report the size when the handler is installed, and the
    // frames need viewport and projection from the start: report it once here.
    glfwSetFramebufferSizeCallback(window, resized);
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    m_resize(width, height);
    glfwSetMouseButtonCallback(window, mouseButtonHandler);
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    auto const spriteTexture = loadSpriteTexture();
    auto const spriteBuffers = createSpriteBuffers();
    m_gui.emplace();
    for (auto const& [group, directory] : resourceGroups)
        Gui::setResourceGroupDirectory(group, directory);
    // Without its data the GUI would fail only later, as a missing button: stop here, with
    // the GUI's own error.
    auto const require = [](bool loaded) {
        if (!loaded)
            throw std::runtime_error(Gui::lastGuiError());
    };
    require(Gui::createSchemeManager(guiScheme));
    require(Gui::setDefaultFont(guiFont));
    require(Gui::setDefaultMouseCursor(cursorImageset, cursorImage));
    glfwSetKeyCallback(window, keyHandler);
    glfwSetCharCallback(window, charHandler);
    auto drawBackground = loadBackground(config.windowSize);
    // The layers need framebuffer objects; without them every frame draws it all.
    bool const framebuffers = glfwExtensionSupported("GL_ARB_framebuffer_object") == GLFW_TRUE;
    m_view = View{[spriteTexture, spriteBuffers](std::int32_t count) {
                      drawQuads(spriteTexture, spriteBuffers, count);
                  },
                  spriteBuffers.vertexBuffer,
                  spriteBuffers.texCoordBuffer,
                  config.fieldOffset,
                  std::move(drawBackground),
                  config.windowSize.first,
                  framebuffers ? std::make_shared<FieldLayer>() : nullptr,
                  framebuffers ? std::make_shared<StillFrame>() : nullptr};
}

// ---------------------------------------------------------------------------------------------
// The frame.

namespace {

constexpr SpriteQuad paddleQuad{0, 0, 0, 6, paddleWidth, paddleHeight};
constexpr SpriteQuad ballQuad{0, 0, 4, 5, ballSize, ballSize};
constexpr float lifeIconY = 8.0f;

[[nodiscard]] SpriteQuad placed(SpriteQuad quad, float x, float y) {
    quad.x = x;
    quad.y = y;
    return quad;
}

// Keeps the model-view matrix of the caller, also when a draw step fails.
class MatrixScope {
public:
    MatrixScope() { glPushMatrix(); }
    ~MatrixScope() { glPopMatrix(); }
    MatrixScope(MatrixScope const&) = delete;
    MatrixScope& operator=(MatrixScope const&) = delete;
};

} // namespace

struct FieldLayer {
    GLuint framebuffer = 0;
    GLuint texture = 0;
    std::array<GLint, 4> viewport{}; // the viewport it was drawn for
    std::optional<std::vector<BrickTile>> bricks;
};

struct StillFrame {
    FieldLayer layer;           // its storage; the bricks are not used
    std::optional<World> world; // the World of the frame before
    bool held = false;          // whether the layer holds that World's frame
};

namespace {

// The background and the bricks in the play field, the window cleared around it.
void drawField(View const& view, std::vector<BrickTile> const& bricks) {
    glClear(GL_COLOR_BUFFER_BIT);
    glLoadIdentity();
    MatrixScope const keep;
    glTranslatef(static_cast<float>(view.fieldOrigin.first),
                 static_cast<float>(view.fieldOrigin.second), 0.0f);
    view.drawBackground();
    auto state = mapQuadBuffers(view.vertexBuffer, view.texCoordBuffer, emptyUpdateState);
    state = writeBrickQuads(bricks, view, state);
    state = unmapQuadBuffers(view.vertexBuffer, view.texCoordBuffer, state);
    view.draw(state.quadCount);
}

// A framebuffer with a colour texture as large as the viewport, made on first use and made
// again when the viewport changes size. Leaves the window's framebuffer bound.
void fitLayerStorage(FieldLayer& layer, std::array<GLint, 4> const& viewport) {
    if (layer.framebuffer != 0 && layer.viewport == viewport)
        return;
    if (layer.framebuffer == 0) {
        glGenFramebuffers(1, &layer.framebuffer);
        glGenTextures(1, &layer.texture);
    }
    glBindTexture(GL_TEXTURE_2D, layer.texture);
    // In the window's own channel order, so that the copy into the window converts nothing.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, viewport[2], viewport[3], 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 nullptr);
    setTextureParameters(GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, layer.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, layer.texture, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    layer.viewport = viewport;
}

// Draws into the layer instead of the window while it lives, with the window's viewport size
// and projection turned upside down; the window's viewport and framebuffer come back on every
// way out.
class LayerTarget {
public:
    LayerTarget(FieldLayer const& layer, std::array<GLint, 4> const& viewport)
        : m_viewport(viewport) {
        glBindFramebuffer(GL_FRAMEBUFFER, layer.framebuffer);
        glViewport(0, 0, viewport[2], viewport[3]);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        std::array<GLfloat, 16> projection{};
        glGetFloatv(GL_PROJECTION_MATRIX, projection.data());
        glLoadIdentity();
        glScalef(1, -1, 1);
        glMultMatrixf(projection.data());
        glMatrixMode(GL_MODELVIEW);
    }
    ~LayerTarget() {
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glViewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    LayerTarget(LayerTarget const&) = delete;
    LayerTarget& operator=(LayerTarget const&) = delete;

private:
    std::array<GLint, 4> m_viewport;
};

void copyFromLayer(FieldLayer const& layer, std::array<GLint, 4> const& viewport) {
    auto const& [x, y, width, height] = viewport;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, layer.framebuffer);
    glBlitFramebuffer(0, height, width, 0, x, y, x + width, y + height, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

// The field as drawing it in the window would show it, copied from the layer, which is drawn
// again first when its bricks or the viewport changed. The layer is kept upside down and
// copied with a flipping copy: a window's framebuffer is stored top row first, so that on the
// software renderer this copy is a plain copy of memory, where an unflipped one would be drawn
// texel by texel. The viewport is the window's whole framebuffer (it follows the window's
// size), and the layer holds the cleared strip below the field too, so nothing needs clearing.
void showLayer(View const& view, FieldLayer& layer, std::vector<BrickTile> const& bricks) {
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    if (layer.bricks != bricks || layer.viewport != viewport) {
        fitLayerStorage(layer, viewport);
        layer.bricks.reset();
        {
            LayerTarget const target(layer, viewport);
            drawField(view, bricks);
        }
        layer.bricks = bricks;
    }
    copyFromLayer(layer, viewport);
    glLoadIdentity();
}

// The window's picture into the layer, upside down as the layer keeps it: a plain copy of
// memory on the software renderer.
void copyIntoLayer(FieldLayer const& layer, std::array<GLint, 4> const& viewport) {
    auto const& [x, y, width, height] = viewport;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, layer.framebuffer);
    glBlitFramebuffer(x, y, x + width, y + height, 0, height, width, 0, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

// The paddle and the balls over the field.
void drawMovingSprites(View const& view, World const& world) {
    MatrixScope const keep;
    glTranslatef(static_cast<float>(view.fieldOrigin.first),
                 static_cast<float>(view.fieldOrigin.second), 0.0f);
    auto state = mapQuadBuffers(view.vertexBuffer, view.texCoordBuffer, emptyUpdateState);
    state = writeQuad(placed(paddleQuad, world.paddle.x, world.paddle.y), view, state);
    for (auto const& ball : world.balls)
        state = writeQuad(placed(ballQuad, ball.x, ball.y), view, state);
    state = unmapQuadBuffers(view.vertexBuffer, view.texCoordBuffer, state);
    view.draw(state.quadCount);
}

} // namespace

void drawWorld(View const& view, std::optional<World> const& world) {
    if (!world) {
        glClear(GL_COLOR_BUFFER_BIT);
        glLoadIdentity();
        return;
    }
    if (view.fieldLayer)
        showLayer(view, *view.fieldLayer, world->bricks);
    else
        drawField(view, world->bricks);
    drawMovingSprites(view, *world);
}

namespace {

void guiFrameInput(double delta) {
    auto const [x, y] = Window(glfwGetCurrentContext()).cursorPosition();
    Gui::injectMousePosition(x, y);
    Gui::injectTimePulse(delta);
}

// The GUI's windows without its cursor.
void renderGuiWindows() {
    bool const cursor = Gui::mouseCursorIsVisible();
    Gui::setMouseCursorVisible(false);
    Gui::renderGui();
    Gui::setMouseCursorVisible(cursor);
}

// The world and the GUI but its cursor, as the frame before showed them when nothing has
// changed since: the end window and the pause draw a still World under a GUI that changes only
// when the player acts, and drawing the window's layers afresh costs the software renderer
// several times a play frame. The second frame of a still World keeps its picture in the layer;
// the frames after it copy that while the GUI stays as it was.
void drawStill(View const& view, StillFrame& still, World const& world) {
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    if (still.held && still.layer.viewport == viewport && !Gui::guiNeedsRedraw()) {
        copyFromLayer(still.layer, viewport);
        glLoadIdentity();
        return;
    }
    fitLayerStorage(still.layer, viewport);
    drawWorld(view, world);
    renderGuiWindows();
    copyIntoLayer(still.layer, viewport);
    still.held = true;
}

} // namespace

void guiFrameStep(double delta) {
    guiFrameInput(delta);
    Gui::renderGui();
}

void drawLifeIcons(View const& view, std::optional<World> const& world) {
    if (!world)
        return;
    auto state = mapQuadBuffers(view.vertexBuffer, view.texCoordBuffer, emptyUpdateState);
    for (std::int32_t life = 0; life < world->lives; ++life)
        state =
            writeQuad(placed(ballQuad, lifeIconX(view.viewWidth, life), lifeIconY), view, state);
    state = unmapQuadBuffers(view.vertexBuffer, view.texCoordBuffer, state);
    view.draw(state.quadCount);
}

void swapAndReportErrors() {
    GLFWwindow* const window = glfwGetCurrentContext();
    glfwSwapBuffers(window);
    // The window system delivers keys, characters and buttons to their handlers here.
    glfwPollEvents();
    std::vector<GLenum> errors;
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError())
        errors.push_back(error);
    for (auto const error : errors)
        std::cout << glErrorLine(error, reinterpret_cast<char const*>(gluErrorString(error)))
                  << std::endl;
}

void renderFrame(View const& view, double delta, std::optional<World> const& world) {
    if (view.stillFrame && world && view.stillFrame->world == world) {
        guiFrameInput(delta);
        drawStill(view, *view.stillFrame, *world);
        Gui::renderGuiCursor();
    } else {
        if (view.stillFrame) {
            view.stillFrame->world = world;
            view.stillFrame->held = false;
        }
        drawWorld(view, world);
        guiFrameStep(delta);
    }
    drawLifeIcons(view, world);
    swapAndReportErrors();
}

RenderWire renderWire(View view) {
    return RenderWire([view](wire::NoContext&, double delta, std::optional<World> const& world) {
        renderFrame(view, delta, world);
        return wire::Step<std::optional<World>, std::monostate>{std::monostate{}, renderWire(view)};
    });
}
