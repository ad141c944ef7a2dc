// The page's fonts, style colours and poster.
#include "launcher/launcher_page_ui.h"

#include <SDL.h>
#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "host/image_file.h"
#include "runtime/common/os.h"

namespace {

// The bundled LatoLatin faces, else the system's Lato.
const char* const kBoldFaces[] = {"assets/fonts/LatoLatin-Bold.ttf",
                                  "orrery-ui/assets/common/fonts/LatoLatin-Bold.ttf",
                                  "../assets/fonts/LatoLatin-Bold.ttf", "/usr/share/fonts/truetype/lato/Lato-Bold.ttf"};
// Tried in order, and the relative paths depend on the working directory. The regular face is
// found separately from the bold one, so either may be missing alone.
const char* const kRegularFaces[] = {"assets/fonts/LatoLatin-Regular.ttf",
                                     "orrery-ui/assets/common/fonts/LatoLatin-Regular.ttf",
                                     "../assets/fonts/LatoLatin-Regular.ttf",
                                     "/usr/share/fonts/truetype/lato/Lato-Regular.ttf"};

// Order is preference: the first file that gives a texture wins, and the parent folders are tried
// after the working directory's own.
const char* const kPosters[] = {
    "assets/img/poster.png",          "assets/img/poster.bmp",
    "assets/img/poster_raw.jpg",      "assets/img/boxart.png",
    "assets/img/boxart.tga",          "assets/img/boxart.bmp",
    "../assets/img/poster.png",       "../assets/img/poster.bmp",
    "../assets/img/poster_raw.jpg",   "../../assets/img/poster.png",
    "../../assets/img/poster.bmp",    "../../assets/img/poster_raw.jpg",
    "../../launcher_assets/img/boxart.png", "../../launcher_assets/img/boxart.tga",
};

// Returns the first file that exists, reads within the size limit and is not empty; one that fails
// is passed over for the next. Taking the array by reference lets N come from the list itself.
template <size_t N>
bool read_first_face(const char* const (&paths)[N], std::vector<uint8_t>* out) {
    std::string error;
    for (const char* path : paths)
        if (os_is_regular_file(path) && os_read_file(path, kMaxImageFileBytes, out, &error) && !out->empty())
            return true;
    // A failed read must not leave bytes behind: add_face takes a non-empty symbols vector as a
    // usable font.
    out->clear();
    return false;
}

// Latin-1 and the punctuation, arrows and check mark the pages write
// ("—", "…", "·", "→", "✓"); Lato has all but the check mark, which comes
// from a face that has it, merged into each size.
const ImWchar kTextGlyphs[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0x2190, 0x2193, 0};
// Pairs of first and last code point, ended by 0. The atlas keeps the pointer until it is built,
// so the ranges have to be static, not local.
const ImWchar kSymbolGlyphs[] = {0x2713, 0x2713, 0};
const char* const kSymbolFaces[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};

// The atlas refers to the bytes of both vectors without copying them, so neither may be resized or
// freed while it can still build from them. Returns null when the face cannot be added.
ImFont* add_face(std::vector<uint8_t>& file, float size, std::vector<uint8_t>& symbols) {
    ImFontConfig config;
    // Otherwise the atlas would free memory that belongs to the vector.
    config.FontDataOwnedByAtlas = false;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    ImFont* font = atlas->AddFontFromMemoryTTF(file.data(), (int)file.size(), size, &config, kTextGlyphs);
    // MergeMode adds glyphs to the font added just before, so this must directly follow a
    // successful add. Without a symbol face the font simply lacks the check mark.
    if (font && !symbols.empty()) {
        ImFontConfig merge;
        merge.FontDataOwnedByAtlas = false;
        merge.MergeMode = true;
        atlas->AddFontFromMemoryTTF(symbols.data(), (int)symbols.size(), size, &merge, kSymbolGlyphs);
    }
    return font;
}

// A BMP that the image decoder does not take, read through SDL.
LauncherTexture bmp_texture(const char* path) {
    SDL_Surface* loaded = SDL_LoadBMP(path);
    if (!loaded) return LauncherTexture{0, 0, 0};
    // RGBA32 means the bytes lie in memory as R, G, B, A on either byte order.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) return LauncherTexture{0, 0, 0};
    LauncherTexture texture{0, 0, 0};
    // Widened before multiplying, so that huge dimensions cannot overflow 32 bits and slip under
    // the pixel limit.
    int64_t pixels = (int64_t)rgba->w * rgba->h;
    if (rgba->w > 0 && rgba->h > 0 && pixels <= kLauncherImageMaxPixels) {
        std::vector<uint8_t> packed((size_t)pixels * 4);
        // SDL rows may be padded: pitch is the step in the source, while the packed copy advances
        // by exactly four bytes per pixel.
        for (int y = 0; y < rgba->h; y++)
            std::memcpy(&packed[(size_t)y * rgba->w * 4], (const uint8_t*)rgba->pixels + (size_t)y * rgba->pitch,
                        (size_t)rgba->w * 4);
        texture = launcher_texture_from_pixels(packed.data(), rgba->w, rgba->h);
    }
    SDL_FreeSurface(rgba);
    return texture;
}

// A zero texture means failure throughout. SDL is asked only after the decoder fails, and it
// returns null for anything but a BMP.
LauncherTexture poster_from(const char* path) {
    if (!os_is_regular_file(path)) return LauncherTexture{0, 0, 0};
    LauncherTexture texture = launcher_texture_load(path);
    if (!texture.texture) texture = bmp_texture(path);
    return texture;
}

}  // namespace

void launcher_ui_load_fonts(LauncherFonts* f, float s) {
    ImGuiIO& io = ImGui::GetIO();
    // Cleared first, so a size whose face is not found stays null, which the drawing code tests
    // before pushing it.
    f->bold40 = f->bold28 = f->bold22 = f->regular19 = f->regular15 = nullptr;
    // Has to precede the faces, as add_face merges these bytes into each size. Failure leaves the
    // vector empty and no merge happens.
    read_first_face(kSymbolFaces, &f->symbol_file);
    if (read_first_face(kBoldFaces, &f->bold_file)) {
        // Each size is rasterised at its scaled height, 60 pixels for bold40 at s = 1.5, instead
        // of being stretched when drawn. All three share one file buffer.
        f->bold40 = add_face(f->bold_file, 40 * s, f->symbol_file);
        f->bold28 = add_face(f->bold_file, 28 * s, f->symbol_file);
        f->bold22 = add_face(f->bold_file, 22 * s, f->symbol_file);
    }
    if (read_first_face(kRegularFaces, &f->regular_file)) {
        f->regular19 = add_face(f->regular_file, 19 * s, f->symbol_file);
        f->regular15 = add_face(f->regular_file, 15 * s, f->symbol_file);
    }
    // FontDefault serves all text drawn with no font pushed, so it needs a value even when the
    // regular face is missing.
    if (!f->regular19) {
        std::fprintf(stderr, "[Launcher] No regular font found; using the built-in one\n");
        io.FontDefault = io.Fonts->AddFontDefault();
    } else {
        io.FontDefault = f->regular19;
    }
}

// Each size is set from its value at scale 1, not multiplied in place, so calling this again with
// another s does not compound.
void launcher_ui_apply_style(float s) {
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = 0;
    style.FramePadding = ImVec2(12 * s, 8 * s);
    style.FrameRounding = 6 * s;
    style.ItemSpacing = ImVec2(12 * s, 12 * s);
    style.ItemInnerSpacing = ImVec2(10 * s, 8 * s);
    style.ScrollbarRounding = 4 * s;
    style.GrabRounding = 5 * s;
    ImVec4* c = style.Colors;
    c[ImGuiCol_Text] = ImVec4(0.95f, 0.96f, 0.98f, 1);
    c[ImGuiCol_TextDisabled] = ImVec4(0.50f, 0.58f, 0.68f, 1);
    c[ImGuiCol_WindowBg] = c[ImGuiCol_TitleBg] = c[ImGuiCol_TitleBgActive] = ImVec4(0.047f, 0.071f, 0.122f, 1);
    c[ImGuiCol_ChildBg] = ImVec4(0.063f, 0.094f, 0.157f, 1);
    c[ImGuiCol_Border] = ImVec4(0.141f, 0.20f, 0.314f, 1);
    c[ImGuiCol_FrameBg] = ImVec4(0.09f, 0.133f, 0.22f, 1);
    c[ImGuiCol_FrameBgHovered] = ImVec4(0.125f, 0.18f, 0.29f, 1);
    c[ImGuiCol_FrameBgActive] = ImVec4(0.16f, 0.224f, 0.353f, 1);
    c[ImGuiCol_CheckMark] = c[ImGuiCol_SliderGrab] = ImVec4(1, 0.463f, 0, 1);
    c[ImGuiCol_SliderGrabActive] = ImVec4(1, 0.60f, 0.20f, 1);
    c[ImGuiCol_Button] = ImVec4(0.094f, 0.141f, 0.231f, 1);
    c[ImGuiCol_ButtonHovered] = ImVec4(0.137f, 0.20f, 0.322f, 1);
    c[ImGuiCol_ButtonActive] = ImVec4(0.18f, 0.259f, 0.412f, 1);
    // One orange for the three states, told apart by opacity alone.
    c[ImGuiCol_Header] = ImVec4(1, 0.463f, 0, 0.25f);
    c[ImGuiCol_HeaderHovered] = ImVec4(1, 0.463f, 0, 0.40f);
    c[ImGuiCol_HeaderActive] = ImVec4(1, 0.463f, 0, 0.60f);
}

// The caller's extra path is a last resort, tried only when nothing in kPosters loads. A file that
// exists but cannot be decoded does not stop the search.
LauncherTexture launcher_ui_load_poster(const char* extra) {
    for (const char* path : kPosters) {
        LauncherTexture texture = poster_from(path);
        if (texture.texture) return texture;
    }
    // With a null or empty extra the result is a zero texture, for which poster_column paints its
    // gradient.
    return extra && extra[0] ? poster_from(extra) : LauncherTexture{0, 0, 0};
}
