// Composites the control model into a pixel surface. Each frame redraws
// only the rectangles that changed since the frame before
// (platform/damage.h), where a caption counts only as far as its letters
// reach, and reports them, so that only those are sent to the display. Each
// pixel is written once, by the background, a picture or a caption kept
// drawn on the background; text is blended only over other controls.
// Caption text is rendered once per change and kept; a stretched picture is
// painted from the picture. A display that keeps images of its own may
// paint the rectangles that are only background and copies of them
// (RemotePainter).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/damage.h"
#include "platform/raster/blits.h"
#include "platform/raster/fonts.h"
#include "platform/raster/surface.h"

namespace tobik::platform {

// The window's background, system colour 6 (the window frame), the only
// system colour the program uses: black here.
inline constexpr Rgb windowFrameColor{0, 0, 0};

// Pixels that one draw() wrote, by how.
struct DrawWork {
    long filled = 0;  // background
    long copied = 0;  // pictures and captions kept drawn on the background
    long blended = 0; // caption text over other controls
    long remote = 0;  // painted by a RemotePainter instead
};

// A display that keeps images of its own and paints from them (X11's
// server-side pixmaps): a changed rectangle made only of the background and
// of plain copies of images it holds is painted there, and the target is
// left as it was there. The rest is drawn into the target and sent.
class RemotePainter {
  public:
    virtual ~RemotePainter() = default;
    // Whether the display holds `image` (in the target's format), taking a
    // copy first if it will; an image's pixels never change once offered.
    virtual bool holds(const Surface& image) = 0;
    // Each rectangle filled with the background, black.
    virtual void fill(std::span<const PixelRect> rects) = 0;
    // `part` of the window from `image`, whose corner lies at (atX, atY).
    virtual void copy(const Surface& image, int atX, int atY, const PixelRect& part) = 0;
    // After each frame: the images its controls may still be copied from,
    // by serial; the display may let go of any other.
    virtual void keepOnly(std::span<const std::uint64_t> serials) = 0;
};

class Renderer {
  public:
    explicit Renderer(Fonts& fonts) : m_fonts(fonts) {}

    // Brings `target` up to the window's state and returns the rectangles
    // that changed, valid until the next call. `target` must hold the
    // previous frame unless invalidate() was called since, in which case all
    // of it is redrawn. With `remote`, the changed rectangles it can paint
    // are painted there instead, and only the others are drawn and
    // returned; `target` then holds only what was returned, and the
    // display the frame (each rectangle is painted afresh, never from what
    // `target` held).
    std::span<const PixelRect> draw(const Window& window, const Scale& scale, const Surface& target,
                                    RemotePainter* remote = nullptr);
    // Paints `area` of the frame drawn last again, for a window that lost
    // it: by `remote` where it can, else into `target`, and then returns
    // true, for the area to be sent from `target`.
    bool repaint(const PixelRect& area, const Surface& target, RemotePainter* remote = nullptr);
    void invalidate() {
        m_hasPrevious = false;
        m_blank = false;
    }
    // As invalidate(), for a target that holds nothing but zero bytes, as a
    // new canvas does: where the background is black (zero in the target's
    // format), the next draw paints and reports only where controls show.
    void blank() {
        m_hasPrevious = false;
        m_blank = true;
    }
    const DrawWork& lastWork() const { return m_work; }

  private:
    struct CaptionImage {
        ControlLook look;
        Surface text;         // coverage, as far as its letters reach
        PixelRect ink;        // where `text` lies in the caption
        PixmanRef color;      // the caption's colour
        Surface onBackground; // the ink drawn on the background, target format
        PixelFormat format = noFormat;
        Rgb background;
    };
    struct StretchedImage {
        const Picture* picture = nullptr;
        PixelFormat format = noFormat;
        Surface converted; // the picture in `format`, when it is not already
    };
    // An unstretched picture on a screen drawn smaller than the design.
    struct ScaledImage {
        const Picture* picture = nullptr;
        int w = 0, h = 0;
        Surface scaled;
    };
    // What a control puts on screen this frame: where it may change pixels
    // and whether it hides everything below it there.
    struct Layer {
        PixelRect box;
        bool opaque = false;
    };
    // What is kept for the control at one stack index.
    struct ControlCache {
        std::optional<CaptionImage> caption;
        std::optional<StretchedImage> stretched;
        std::optional<ScaledImage> scaled;
        Layer layer;
    };
    // Part of a control to paint; from the caption drawn on the background
    // when `onBackground`.
    struct Step {
        std::size_t layer = 0;
        PixelRect part;
        bool onBackground = false;
    };
    // What a step copies as it is, when it is a plain copy of an image.
    struct CopySource {
        const Surface* image = nullptr;
        int atX = 0, atY = 0;
    };

    static const Surface* stretchSource(const StretchedImage& image);
    // What an unstretched picture control shows: its picture, or the
    // picture scaled to the control's size.
    const Surface* shownPicture(const ControlCache& cache, const ControlLook& look) const;

    void prepare(const SceneLook& scene, float twipsPerPixel, const Surface& target);
    void prepareScaled(ControlCache& cache, const ControlLook& look);
    void layOut(const SceneLook& scene, const Surface& target);
    void plan(const SceneLook& scene, const PixelRect& area);
    // The image a control's plain copies come from: a caption drawn on the
    // background, or a picture as it shows unstretched; else none.
    const Surface* plainImage(const ControlLook& look, const ControlCache& cache) const;
    CopySource copySource(const SceneLook& scene, const Step& step) const;
    bool paintRemotely(const SceneLook& scene, const Surface& target, RemotePainter& remote);
    bool paint(const SceneLook& scene, const PixelRect& area, const Surface& target,
               RemotePainter* remote);
    void paintLayer(const SceneLook& scene, const Step& step, const Surface& target);
    void keepImages(const SceneLook& scene, RemotePainter& remote);
    void subtract(std::vector<PixelRect>& region, const PixelRect& cut);
    void makeRoom(const SceneLook& scene);

    Fonts& m_fonts;
    // The frame drawn last and the one being drawn; swapped after each draw
    // so that their storage is reused.
    SceneLook m_looks[2];
    std::vector<PixelRect> m_drew[2]; // where each control drew in them
    int m_next = 0;
    bool m_hasPrevious = false;
    bool m_blank = false;
    int m_targetW = 0, m_targetH = 0;
    std::vector<ControlCache> m_controls; // by stack index
    // Per-frame scratch, kept so that a tick allocates nothing.
    std::vector<PixelRect> m_areas;
    std::vector<PixelRect> m_region, m_split;
    std::vector<Step> m_copies;
    // One area's painting: background pieces, then controls' parts.
    std::vector<PixelRect> m_fills;
    std::vector<Step> m_steps;
    std::vector<std::uint64_t> m_kept;
    std::vector<PixelRect> m_sent;
    // The background's pixel value, mapped once for its format.
    PixelFormat m_fillFormat = noFormat;
    Rgb m_fillColor;
    std::uint32_t m_fillPixel = 0;
    DrawWork m_work;
};

} // namespace tobik::platform
