// Logos, posters and backdrops drawn on request: a colour taken from the id,
// a gradient and one simple shape, so that neighbouring items look different.
#include "detail.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <mutex>

namespace fakeline::detail {
namespace {

struct Rgb {
    double r, g, b;
};

Rgb hue(uint64_t h) {
    double hh = double(h % 360) / 60.0, s = 0.55, v = 0.75;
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

void put(std::string& rgb, double r, double g, double b) {
    auto byte = [](double v) { return static_cast<char>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    rgb += byte(r);
    rgb += byte(g);
    rgb += byte(b);
}

std::string draw(const std::string& kind, const std::string& id) {
    uint64_t fnv = 1469598103934665603ull;
    for (char ch : id)
        fnv = (fnv ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
    uint64_t h = mix(fnv, kind.size());
    Rgb base = hue(h);
    int w = 200, hgt = 300;
    if (kind == "logo")
        w = hgt = 160;
    else if (kind == "backdrop")
        w = 480, hgt = 270;

    std::string rgb;
    rgb.reserve(size_t(w) * hgt * 3);
    const double cx = w * (0.3 + double(h >> 12 & 0xff) / 640), cy = hgt * 0.35;
    const double radius = std::min(w, hgt) * (kind == "logo" ? 0.32 : 0.22);
    for (int y = 0; y < hgt; ++y) {
        for (int x = 0; x < w; ++x) {
            double shade = kind == "backdrop" ? 1.0 - 0.6 * x / w : 1.0 - 0.55 * y / hgt;
            Rgb p{base.r * shade, base.g * shade, base.b * shade};
            double dx = x - cx, dy = y - cy;
            if (kind == "logo") {
                double d = std::hypot(x - w / 2.0, y - hgt / 2.0);
                if (d < radius)
                    p = {0.95, 0.95, 0.95};
                else if (d < radius + 6)
                    p = {base.r * 0.4, base.g * 0.4, base.b * 0.4};
            } else if (dx * dx + dy * dy < radius * radius) {
                p = {0.5 + base.r / 2, 0.5 + base.g / 2, 0.5 + base.b / 2};
            } else if (kind == "poster" && y > hgt * 0.72 && y < hgt * 0.86 && x > w * 0.1 && x < w * 0.9) {
                p = {0.08, 0.08, 0.12};
            }
            put(rgb, p.r, p.g, p.b);
        }
    }
    return encodePng(w, hgt, rgb);
}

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

} // namespace

std::string encodePng(int width, int height, const std::string& rgb) {
    std::string raw;
    raw.reserve(size_t(height) * (1 + width * 3));
    for (int y = 0; y < height; ++y) {
        raw += '\0'; // no filter
        raw.append(rgb, size_t(y) * width * 3, size_t(width) * 3);
    }
    uLongf packedSize = compressBound(raw.size());
    std::string packed(packedSize, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
              raw.size(), 6);
    packed.resize(packedSize);

    std::string header;
    for (uint32_t v : {uint32_t(width), uint32_t(height)})
        for (int shift = 24; shift >= 0; shift -= 8)
            header += char(v >> shift);
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB, no interlace

    std::string png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", {});
    return png;
}

Reply image(const std::string& path) {
    // /img/{logo|poster|backdrop}/{id}.png
    const std::string prefix = "/img/";
    size_t slash = path.find('/', prefix.size());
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
        std::lock_guard lock(mutex);
        if (auto it = cache.find(path); it != cache.end())
            png = it->second;
    }
    if (!png) {
        png = std::make_shared<const std::string>(draw(kind, id));
        std::lock_guard lock(mutex);
        if (cache.size() > 2000)
            cache.clear();
        cache[path] = png;
    }
    Reply reply = Reply::shared(png);
    reply.contentType = "image/png";
    return reply;
}

} // namespace fakeline::detail
