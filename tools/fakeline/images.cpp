// Posters, logos and backdrops drawn on request, at the sizes real panels
// serve: a colour taken from the id and a few soft shapes, so that
// neighbouring items look different. Logos carry transparency.
#include "detail.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

namespace fakeline::detail {
namespace {

// Turns an image path into PNG bytes. image() checks the path and looks in a cache shared by the
// whole process; on a miss, draw() hashes kind and id into one number whose bits choose colours
// and positions, a Canvas is filled pixel by pixel, and encode() packs it. Nothing random enters,
// so an image dropped from the cache is redrawn the same. Colours stay doubles from 0 to 1 until
// Canvas::set makes bytes of them.
struct Rgb {
    double r, g, b;
};

// Takes a hue of 0 or more and wraps it, so callers may add offsets to h % 360 freely. hsv(120, 1,
// 1) gives hh = 2, c = 1, x = 0, hence pure green.
Rgb hsv(double hueDegrees, double s, double v) {
    double hh = std::fmod(hueDegrees, 360.0) / 60.0;
    double c = v * s, x = c * (1 - std::fabs(std::fmod(hh, 2.0) - 1)), m = v - c;
    Rgb out{0, 0, 0};
    switch (int(hh)) {
    case 0: out = {c, x, 0}; break;
    case 1: out = {x, c, 0}; break;
    case 2: out = {0, c, x}; break;
    case 3: out = {0, x, c}; break;
    case 4: out = {x, 0, c}; break;
    default: out = {c, 0, x}; break;
    }
    return {out.r + m, out.g + m, out.b + m};
}

Rgb lerp(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Coverage of an edge at signed distance d (negative inside), one pixel wide.
double cover(double d) {
    // An edge through the sample point (d = 0) gives 0.5; half a pixel inside gives 1, half a
    // pixel outside 0.
    return std::clamp(0.5 - d, 0.0, 1.0);
}

double length(double x, double y) {
    return std::sqrt(x * x + y * y);
}

// Signed distance to a box with half sizes hw and hh: measured to the box shrunk by r, then r is
// taken off, which rounds the corners. At the centre of a 280 by 22 bar with r = 5, qx = -135 and
// qy = -6, so the result is -6 - 5 = -11, the way to the nearest edge.
double roundedBoxDistance(double x, double y, double cx, double cy, double hw, double hh, double r) {
    double qx = std::fabs(x - cx) - hw + r, qy = std::fabs(y - cy) - hh + r;
    return length(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
}

// Pixels lie row by row from the top, 3 or 4 bytes each without padding, the layout encode()
// reads.
struct Canvas {
    int w, h;
    bool alpha;
    std::string px;

    Canvas(int width, int height, bool withAlpha) : w(width), h(height), alpha(withAlpha) {
        px.assign(size_t(w) * h * (alpha ? 4 : 3), '\0');
    }
    // Overwrites and does not blend, so callers mix their layers first. x and y must lie inside
    // the canvas; `a` is dropped when there is no alpha channel.
    void set(int x, int y, Rgb c, double a = 1.0) {
        auto byte = [](double v) { return static_cast<char>(int(std::clamp(v, 0.0, 1.0) * 255 + 0.5)); };
        char* p = &px[(size_t(y) * w + x) * (alpha ? 4 : 3)];
        p[0] = byte(c.r);
        p[1] = byte(c.g);
        p[2] = byte(c.b);
        if (alpha)
            p[3] = byte(a);
    }
};

uint64_t seedOf(const std::string& kind, const std::string& id) {
    uint64_t fnv = 1469598103934665603ull;
    for (char ch : id)
        fnv = (fnv ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
    // The kind counts only by the length of its name: 4, 6 and 8 for the three in use. Another
    // kind of equal length would get the same number for the same id.
    return mix(fnv, kind.size());
}

// A film poster: a dusk sky, a sun, two ridges of hills, and a block of
// title bars near the bottom over a dark fade.
Canvas poster(uint64_t h) {
    Canvas c(400, 600, false);
    const double hue = double(h % 360);
    const Rgb sky = hsv(hue, 0.55, 0.80), low = hsv(hue + 40, 0.70, 0.35);
    const Rgb sun = hsv(hue + 20, 0.25, 1.0);
    const Rgb far = hsv(hue + 200, 0.45, 0.30), near = hsv(hue + 210, 0.50, 0.14);
    // Each feature reads its own bits of h, so they vary independently. The sun's centre falls
    // within x 120 to 280 and y 170 to 233, its radius within 52 to 83.
    const double sunX = 120 + double(h >> 9 & 0xff) / 255 * 160, sunY = 170 + double(h >> 17 & 0x3f);
    const double sunR = 52 + double(h >> 23 & 0x1f);
    const double phase = double(h >> 29 & 0xff) / 40;
    const int bars = 1 + int(h >> 37 & 1);
    // The sun's glow by whole pixels of distance: exp() per pixel is most of the drawing time.
    std::vector<double> glow(1024);
    for (size_t d = 0; d < glow.size(); ++d)
        glow[d] = std::exp(-std::max(0.0, double(d) - sunR) / 70.0) * 0.45;
    // The height of each ridge depends on the column alone, so the sines are worked out once per
    // column. y grows downwards: the far ridge stays within 288 to 372, the near one within 354 to
    // 416.
    std::vector<double> ridge1(c.w), ridge2(c.w);
    for (int x = 0; x < c.w; ++x) {
        ridge1[x] = 330 + 28 * std::sin(x / 61.0 + phase) + 14 * std::sin(x / 23.0 + 2 * phase);
        ridge2[x] = 385 + 22 * std::sin(x / 47.0 - phase) + 9 * std::sin(x / 17.0 + phase);
    }
    for (int y = 0; y < c.h; ++y) {
        const Rgb row = lerp(sky, low, double(y) / c.h);
        const double fade = std::clamp((y - 400) / 200.0, 0.0, 1.0) * 0.85;
        for (int x = 0; x < c.w; ++x) {
            Rgb p = row;
            const double d = length(x - sunX, y - sunY);
            // At 320 pixels past the rim the glow is down to 0.45 * exp(-320 / 70), about 0.005 or
            // one step in 255, so stopping there leaves no visible edge.
            if (d < sunR + 320)
                p = lerp(p, sun, glow[std::min(glow.size() - 1, size_t(d))]);
            // Layers go from back to front: sun, far ridge, near ridge, fade, title bars. A low
            // sun reaches y = 316 and must be covered by the hills.
            p = lerp(p, sun, cover(d - sunR));
            p = lerp(p, far, cover(ridge1[x] - y));
            p = lerp(p, near, cover(ridge2[x] - y));
            p = lerp(p, Rgb{0.02, 0.02, 0.04}, fade);
            if (y > 460 && y < 560) {
                for (int b = 0; b < bars; ++b) {
                    const double top = 470 + b * 34, width = b == 0 ? 280 : 190;
                    const double inBar = cover(roundedBoxDistance(x, y, 200, top + 11, width / 2, 11, 5));
                    p = lerp(p, Rgb{0.94, 0.94, 0.97}, inBar * 0.92);
                }
                p = lerp(p, sun, cover(roundedBoxDistance(x, y, 200, 545, 60, 3, 3)) * 0.9);
            }
            c.set(x, y, p);
        }
    }
    return c;
}

// A channel logo on a transparent ground: a rounded badge with a ring and a
// bar; one in three is a wide mark, as many channels send.
Canvas logo(uint64_t h) {
    const bool wide = h % 3 == 0;
    Canvas c(wide ? 320 : 256, wide ? 160 : 256, true);
    const Rgb base = hsv(double(h % 360), 0.65, 0.85), dark = hsv(double(h % 360), 0.70, 0.45);
    const double cx = c.w / 2.0, cy = c.h / 2.0;
    const double hw = c.w / 2.0 - 14, hh = c.h / 2.0 - 14, radius = wide ? 28 : 48;
    const double ring = std::min(hw, hh) * 0.55;
    for (int y = 0; y < c.h; ++y) {
        for (int x = 0; x < c.w; ++x) {
            // Samples at pixel centres, which keeps the badge symmetrical about cx and cy.
            const double box = roundedBoxDistance(x + 0.5, y + 0.5, cx, cy, hw, hh, radius);
            const double a = cover(box);
            if (a <= 0) {
                c.set(x, y, Rgb{0, 0, 0}, 0);
                continue;
            }
            Rgb p = lerp(base, dark, double(y) / c.h);
            // On a wide mark the ring moves to the left end and the bar fills the space to its
            // right; on a square one the bar sits inside the ring.
            const double ringX = wide ? cx - hw + ring + 18 : cx;
            const double d = length(x + 0.5 - ringX, y + 0.5 - cy);
            // The band runs from 0.56 to 0.88 of `ring`: on a square logo, with ring = 62.7, from
            // about 35 to 55 pixels.
            p = lerp(p, Rgb{1, 1, 1}, cover(std::fabs(d - ring * 0.72) - ring * 0.16));
            const double barX = wide ? cx + ring * 0.6 : cx, barW = wide ? hw * 0.45 : ring * 0.22;
            p = lerp(p, Rgb{1, 1, 1}, cover(roundedBoxDistance(x + 0.5, y + 0.5, barX, cy, barW, ring * 0.16, 6)));
            // The colour is stored unscaled beside its coverage, since PNG alpha is not
            // premultiplied.
            c.set(x, y, p, a);
        }
    }
    return c;
}

// A flat colour darkening to 40% at the right edge, with a paler disc whose centre moves between x
// = 144 and about 335.
Canvas backdrop(uint64_t h) {
    Canvas c(480, 270, false);
    const Rgb base = hsv(double(h % 360), 0.55, 0.75);
    const double cx = 480 * (0.3 + double(h >> 12 & 0xff) / 640), cy = 270 * 0.35, r = 270 * 0.22;
    for (int y = 0; y < c.h; ++y) {
        for (int x = 0; x < c.w; ++x) {
            const double shade = 1.0 - 0.6 * x / c.w;
            Rgb p{base.r * shade, base.g * shade, base.b * shade};
            p = lerp(p, Rgb{0.5 + base.r / 2, 0.5 + base.g / 2, 0.5 + base.b / 2}, cover(length(x - cx, y - cy) - r));
            c.set(x, y, p);
        }
    }
    return c;
}

// Appends one PNG chunk; `type` must have four characters. The length counts the data alone, while
// the CRC covers type and data.
void chunk(std::string& png, const char* type, const std::string& data) {
    auto be32 = [&](uint32_t v) {
        png += char(v >> 24);
        png += char(v >> 16);
        png += char(v >> 8);
        png += char(v);
    };
    be32(static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    be32(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// Rows use the "up" filter: the smooth shapes above compress to a tenth.
std::string encode(int width, int height, const std::string& pixels, int channels) {
    const size_t stride = size_t(width) * channels;
    std::string raw;
    raw.reserve(size_t(height) * (1 + stride));
    for (int y = 0; y < height; ++y) {
        // Every row starts with its filter number: 0 (none) for the first, which has no row above,
        // and 2 (up) for the others.
        raw += y == 0 ? '\0' : '\2';
        const char* row = pixels.data() + size_t(y) * stride;
        if (y == 0) {
            raw.append(row, stride);
            continue;
        }
        const char* above = row - stride;
        // Differences are taken from the unfiltered row above and wrap at 256: 3 under 5 is stored
        // as 254, and the decoder gets 254 + 5 = 259, which is 3 again.
        for (size_t i = 0; i < stride; ++i)
            raw += char(static_cast<unsigned char>(row[i]) - static_cast<unsigned char>(above[i]));
    }
    // compressBound gives the worst case, so the buffer is large enough; compress2 then puts the
    // real size in packedSize. Level 1 favours speed.
    uLongf packedSize = compressBound(raw.size());
    std::string packed(packedSize, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
              raw.size(), 1);
    packed.resize(packedSize);

    std::string header;
    for (uint32_t v : {uint32_t(width), uint32_t(height)})
        for (int shift = 24; shift >= 0; shift -= 8)
            header += char(v >> shift);
    // The explicit length keeps the zero bytes, which would otherwise end the string early.
    header += channels == 4 ? std::string("\x08\x06\x00\x00\x00", 5)  // 8-bit RGBA
                            : std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB

    std::string png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", {});
    return png;
}

std::string draw(const std::string& kind, const std::string& id) {
    const uint64_t h = seedOf(kind, id);
    const Canvas c = kind == "poster" ? poster(h) : kind == "logo" ? logo(h) : backdrop(h);
    return encode(c.w, c.h, c.px, c.alpha ? 4 : 3);
}

} // namespace

// `rgb` must hold width * height * 3 bytes, top row first; encode() does not check its size.
std::string encodePng(int width, int height, const std::string& rgb) {
    return encode(width, height, rgb, 3);
}

Reply image(const std::string& path) {
    // /img/{logo|poster|backdrop}/{id}.png
    const std::string prefix = "/img/";
    size_t slash = path.find('/', prefix.size());
    // slash + 6 leaves room for one id character and ".png". "/img/logo/7.png" has its slash at 9
    // and 15 characters, so it just passes, with id "7". The npos test must come before the sum.
    if (path.compare(0, prefix.size(), prefix) != 0 || slash == std::string::npos || path.size() < slash + 6 ||
        path.compare(path.size() - 4, 4, ".png") != 0)
        return Reply::notFound();
    std::string kind = path.substr(prefix.size(), slash - prefix.size());
    std::string id = path.substr(slash + 1, path.size() - slash - 5);
    if (kind != "logo" && kind != "poster" && kind != "backdrop")
        return Reply::notFound();
    for (char ch : id)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            return Reply::notFound();

    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const std::string>> cache;
    std::shared_ptr<const std::string> png;
    {
        // Held for the lookup only, so a slow drawing does not block other images. Two requests
        // may draw the same path at once; both get equal bytes and the later one stays in the
        // cache.
        std::lock_guard lock(mutex);
        if (auto it = cache.find(path); it != cache.end())
            png = it->second;
    }
    if (!png) {
        png = std::make_shared<const std::string>(draw(kind, id));
        std::lock_guard lock(mutex);
        // Bounds memory by starting over once 2001 images are held. Replies still being sent share
        // ownership of their bytes and are not affected.
        if (cache.size() > 2000)
            cache.clear();
        cache[path] = png;
    }
    Reply reply = Reply::shared(png);
    // Replaces the JSON type that a Reply has by default.
    reply.contentType = "image/png";
    return reply;
}

} // namespace fakeline::detail
