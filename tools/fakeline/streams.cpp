// Stream routes: live channels as endless real-time MPEG-TS and as a sliding
// HLS playlist, movies and episodes as files served with byte ranges. The
// pictures are short clips ffmpeg makes on first use; they are kept in a
// directory of their own, named after the recipe that made them, so that a
// machine makes each one once.
#include "detail.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

extern char** environ;

namespace fakeline::detail {
namespace {

namespace fs = std::filesystem;

// One loop is 9.6 s: whole video frames at 25 fps and whole 1024-sample AAC
// frames at 48 kHz, so that looping needs no cut inside a frame.
constexpr int kFps = 25;
constexpr int kLoopFrames = 240;
// 240 * 90000 / 25 = 864,000 ticks with no remainder. Each round is shifted by a multiple of this,
// so a rounded value would drift further with every loop.
constexpr int64_t kLoop90k = int64_t(kLoopFrames) * 90000 / kFps;
// Divides kLoopFrames evenly: 240 / 24 = 10 key frames, or five segments of two, so the spacing
// carries on unbroken from one loop to the next.
constexpr int kGop = 24;         // a key frame every 0.96 s keeps zapping quick
constexpr int kSegmentGops = 2;  // HLS segments of 1.92 s
constexpr int kPlaylistSegments = 4;
constexpr int64_t kLead90k = 45000; // a live stream runs up to 0.5 s ahead of its live point
constexpr const char* kRecipeVersion = "2"; // part of every cache name: change it with the recipes
constexpr size_t kPacket = 188;

// ---------------------------------------------------------------- clips

struct Recipe {
    // Each field of a recipe goes into recipeName(). A new field that changes the clip has to be
    // added there too, or two different clips would share one file.
    std::string label;   // drawn on the picture
    bool tracks = false; // a second audio track and a subtitle track
    int seconds = 0;     // 0: one loop as MPEG-TS; otherwise a file this long
    // make() also knows "mpegts", which timeshift() asks for; other text is written as Matroska.
    std::string format;  // for files: "mp4" or "matroska"
};

// Without a configured folder, clips go to one per user in the system's temporary directory, such
// as /tmp/fakeline-media-1000 for user id 1000, so that users of one machine do not meet files
// they cannot write. The error-code call keeps a bad temporary directory setting from throwing.
fs::path mediaDir(const Options& options) {
    if (!options.mediaDir.empty())
        return options.mediaDir;
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    if (ec)
        tmp = "/tmp";
    return tmp / ("fakeline-media-" + std::to_string(getuid()));
}

// Hashes the recipe version and the fields into 16 hex digits, the same in each run, which is how
// a clip is found again on disk. The \x1f after each field keeps neighbours apart: without it,
// "Film 1" with 20 seconds and "Film 12" with 0 seconds would both feed in "Film 120".
std::string recipeName(const Recipe& r) {
    uint64_t h = 1469598103934665603ull;
    auto add = [&](const std::string& s) {
        for (unsigned char c : s + '\x1f')
            h = (h ^ c) * 1099511628211ull;
    };
    add(kRecipeVersion);
    add(r.label);
    add(r.tracks ? "tracks" : "");
    add(std::to_string(r.seconds));
    add(r.format);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return hex;
}

// Starts ffmpeg without a shell, so paths and labels need no shell quoting, and waits for it to
// end. The result is true only for a normal exit with code 0; a missing ffmpeg gives false, which
// the routes turn into a 503. Error output goes to `log`.
bool runFfmpeg(std::vector<std::string> args, const fs::path& log) {
    args.insert(args.begin(), {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"});
    // These pointers lead into the strings of `args`, which therefore must not change or grow
    // between here and the spawn.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    // A signal may interrupt the wait while ffmpeg still runs. Waiting again keeps the result and
    // reaps the child.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One cue for every two seconds, numbered from 1, and none that would run past the end: 5 seconds
// give cues at 0-2 and 2-4, and 1 second gives an empty text.
std::string subtitles(int seconds) {
    auto stamp = [](int s) {
        char text[32];
        std::snprintf(text, sizeof text, "%02d:%02d:%02d,000", s / 3600, s / 60 % 60, s % 60);
        return std::string(text);
    };
    std::string srt;
    for (int s = 0, n = 1; s + 2 <= seconds; s += 2, ++n)
        srt += std::to_string(n) + "\n" + stamp(s) + " --> " + stamp(s + 2) + "\nSubtítulo " + std::to_string(n) + "\n\n";
    return srt;
}

bool writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::shared_ptr<const std::string> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return nullptr;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::make_shared<const std::string>(std::move(bytes).str());
}

// Clips are made under one lock: each takes about a second and they are few.
std::mutex gMakeMutex;

// Makes the clip of `recipe` unless it is already on disk; returns its path or "".
fs::path make(const Options& options, const Recipe& recipe) {
    // The caller holds gMakeMutex. It must not be taken in here, because make() calls itself for
    // the loop behind a file and the mutex is not recursive.
    const fs::path dir = mediaDir(options);
    const std::string name = recipeName(recipe);
    const fs::path target =
        dir / (recipe.seconds ? name + (recipe.format == "mp4" ? ".mp4" : recipe.format == "mpegts" ? ".ts" : ".mkv")
                              : name + ".ts");
    std::error_code ec;
    // A file under this name counts as finished. That holds because the name is given by the
    // rename at the end, after ffmpeg has succeeded.
    if (fs::exists(target, ec))
        return target;
    fs::create_directories(dir, ec);
    // Another process may be making the same clip: each writes its own file and renames it in place.
    const std::string own = "." + std::to_string(getpid()) + ".part";
    // In the same folder as the target, so the rename stays within one file system and replaces
    // the name in one step. The ending .part tells ffmpeg nothing about the format, which is why
    // each command passes -f.
    const fs::path part = target.string() + own;
    const fs::path log = dir / (name + own + ".log");

    if (recipe.seconds == 0) {
        // The label goes through a file because drawtext would read a colon or a quote in an
        // inline text as part of its own syntax.
        const fs::path label = dir / (name + own + ".txt");
        writeFile(label, recipe.label);
        std::string draw = "drawtext=textfile='" + label.string() +
                           "':fontsize=40:fontcolor=white:box=1:boxcolor=black@0.55:boxborderw=14:"
                           "x=(w-tw)/2:y=h-th-40";
        if (fs::exists(FAKELINE_FONT, ec))
            draw += std::string(":fontfile='") + FAKELINE_FONT + "'";
        // The encoder adds one frame of its own in front: 449 frames in make 450 out, exactly one loop.
        const std::string audioSeconds = "9.578667";
        std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25", "-f", "lavfi", "-t",
                                         audioSeconds, "-i", "sine=frequency=440:beep_factor=4:sample_rate=48000"};
        if (recipe.tracks)
            args.insert(args.end(), {"-f", "lavfi", "-t", audioSeconds, "-i", "sine=frequency=660:sample_rate=48000"});
        args.insert(args.end(), {"-frames:v", std::to_string(kLoopFrames), "-t", "9.6", "-vf", draw, "-map", "0:v",
                                 "-map", "1:a"});
        if (recipe.tracks)
            args.insert(args.end(), {"-map", "2:a"});
        // An equal -g and -keyint_min, with scene cuts off, put a key frame at every 24th frame
        // whatever the picture shows. The segments are counted in key frames and rely on this
        // spacing.
        args.insert(args.end(),
                    {"-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-g", std::to_string(kGop),
                     "-keyint_min", std::to_string(kGop), "-sc_threshold", "0", "-pix_fmt", "yuv420p", "-b:v", "900k",
                     "-c:a", "aac", "-b:a", "96k", "-ac", "2", "-f", "mpegts", part.string()});
        const bool made = runFfmpeg(std::move(args), log);
        fs::remove(label, ec);
        if (!made)
            return {};
    } else {
        // A file is its loop repeated and copied without encoding again, so a long film costs
        // little more than writing it. Clearing seconds and format gives the loop the same name
        // for each container, so an MP4 and a transport stream with the same label and tracks
        // share one loop.
        Recipe loopRecipe = recipe;
        loopRecipe.seconds = 0;
        loopRecipe.format.clear();
        const fs::path loop = make(options, loopRecipe);
        if (loop.empty())
            return {};
        std::vector<std::string> args = {"-stream_loop", "-1", "-i", loop.string()};
        const fs::path srt = dir / (name + own + ".srt");
        if (recipe.tracks) {
            writeFile(srt, subtitles(recipe.seconds));
            args.insert(args.end(), {"-i", srt.string()});
        }
        // The input repeats without end, so -t is what makes ffmpeg stop.
        args.insert(args.end(), {"-t", std::to_string(recipe.seconds), "-map", "0:v", "-map", "0:a"});
        // The subtitles are stored as SRT, which Matroska takes and MP4 does not; recipeFor() sets
        // `tracks` for mkv alone. Both audio tracks already come from the loop through the map
        // above.
        if (recipe.tracks)
            args.insert(args.end(), {"-map", "1:s", "-metadata:s:a:0", "language=spa", "-metadata:s:a:0",
                                     "title=Español", "-metadata:s:a:1", "language=eng", "-metadata:s:a:1",
                                     "title=English", "-metadata:s:s:0", "language=spa", "-metadata:s:s:0",
                                     "title=Español", "-c:s", "srt"});
        args.insert(args.end(), {"-c:v", "copy", "-c:a", "copy"});
        // faststart moves the MP4 index in front of the media data, so a player can begin without
        // first fetching the end of the file.
        if (recipe.format == "mp4")
            args.insert(args.end(), {"-movflags", "+faststart", "-f", "mp4"});
        else if (recipe.format == "mpegts")
            args.insert(args.end(), {"-f", "mpegts"});
        else
            args.insert(args.end(), {"-f", "matroska"});
        args.push_back(part.string());
        const bool made = runFfmpeg(std::move(args), log);
        fs::remove(srt, ec);
        if (!made)
            return {};
    }
    fs::rename(part, target, ec);
    if (ec)
        return {};
    // Reached on success only: when ffmpeg or the rename fails, the log stays in the folder and
    // tells why.
    fs::remove(log, ec);
    return target;
}

// ---------------------------------------------------------------- MPEG-TS

int64_t readTimestamp(const uint8_t* b) {
    // The 33 bits are spread over five bytes in groups of 3, 15 and 15, each followed by a marker
    // bit that the shifts drop.
    return (int64_t(b[0] >> 1 & 7) << 30) | (int64_t(b[1]) << 22) | (int64_t(b[2] >> 1) << 15) |
           (int64_t(b[3]) << 7) | (b[4] >> 1);
}

// The mask 0xF1 keeps the marker bit and the four-bit prefix of the first byte, which tells a PTS
// from a DTS. The third and fifth bytes get their marker bits set again.
void writeTimestamp(uint8_t* b, int64_t v) {
    b[0] = static_cast<uint8_t>((b[0] & 0xF1) | (v >> 29 & 0x0E));
    b[1] = static_cast<uint8_t>(v >> 22);
    b[2] = static_cast<uint8_t>((v >> 14 & 0xFE) | 1);
    b[3] = static_cast<uint8_t>(v >> 7);
    b[4] = static_cast<uint8_t>((v << 1 & 0xFE) | 1);
}

// Reads just the 33-bit base, in 90 kHz ticks. The finer 27 MHz extension in the bits after it is
// left out.
int64_t readPcr(const uint8_t* b) {
    return (int64_t(b[0]) << 25) | (int64_t(b[1]) << 17) | (int64_t(b[2]) << 9) | (int64_t(b[3]) << 1) | (b[4] >> 7);
}

// The low seven bits of the last byte are kept, since they hold the start of the extension. It can
// stay as it is because clocks are moved by whole 90 kHz ticks.
void writePcr(uint8_t* b, int64_t v) {
    b[0] = static_cast<uint8_t>(v >> 25);
    b[1] = static_cast<uint8_t>(v >> 17);
    b[2] = static_cast<uint8_t>(v >> 9);
    b[3] = static_cast<uint8_t>(v >> 1);
    b[4] = static_cast<uint8_t>((b[4] & 0x7F) | (v & 1) << 7);
}

int pidOf(const uint8_t* b) {
    return (b[1] & 0x1F) << 8 | b[2];
}

// Where a packet's payload starts (188 when it has none).
size_t payloadAt(const uint8_t* b) {
    // Bit 1 means a payload and bit 2 an adaptation field in front of it, whose length is in b[4].
    // A field of 7 bytes puts the payload at 5 + 7 = 12; without a field it starts at 4. The cap
    // holds the result at 188 when the length points past the packet.
    const int control = b[3] >> 4 & 3;
    if (!(control & 1))
        return kPacket;
    return control & 2 ? std::min<size_t>(kPacket, 5 + b[4]) : 4;
}

// One loop of a channel, indexed so that it can be sent from any key frame,
// again and again, with time stamps and continuity counters that run on.
struct TsLoop {
    std::string data;
    std::vector<int64_t> at;                // per packet: 90 kHz time of the last clock reference, from the loop's start
    std::vector<size_t> keys;               // packets that start a video key frame
    std::map<int, int> payloadPackets;      // per PID: packets with payload in one loop
    std::vector<size_t> tables;             // the PAT and PMT packets

    [[nodiscard]] size_t packets() const { return data.size() / kPacket; }

    // Walks the packets once, after dropping an incomplete one at the end. The result is null
    // unless each packet starts with the sync byte 0x47 and a PAT, a PMT and a video key frame
    // were found. The other methods lean on that: they use the first key frame without checking
    // that there is one.
    static std::shared_ptr<const TsLoop> index(const std::string& bytes) {
        auto loop = std::make_shared<TsLoop>();
        loop->data = bytes.substr(0, bytes.size() / kPacket * kPacket);
        const size_t n = loop->packets();
        loop->at.assign(n, -1);
        int pmtPid = -1;
        int64_t first = -1, last = -1;
        bool havePat = false, havePmt = false;
        for (size_t i = 0; i < n; ++i) {
            const auto* b = reinterpret_cast<const uint8_t*>(loop->data.data() + i * kPacket);
            if (b[0] != 0x47)
                return nullptr;
            const int pid = pidOf(b);
            const size_t payload = payloadAt(b);
            if (payload < kPacket)
                ++loop->payloadPackets[pid];
            // A clock reference needs an adaptation field of at least 7 bytes, one for the flags
            // and six for the clock, and flag 0x10 set.
            if ((b[3] & 0x20) && b[4] >= 7 && (b[5] & 0x10)) {
                last = readPcr(b + 6);
                if (first < 0)
                    first = last;
            }
            // Packets between two clock references take the time of the earlier one, and those
            // before the first take 0. pumpLive() paces by these values.
            loop->at[i] = last < 0 ? 0 : last - first;
            const bool start = b[1] & 0x40;
            // Bytes 10 and 11 of the PAT hold the PID of its first entry, taken as that of the
            // PMT. A PMT packet can be recognised only after this, so one that comes before the
            // PAT is passed over.
            if (pid == 0 && start && !havePat && payload + 1 + b[payload] + 12 <= kPacket) {
                const uint8_t* section = b + payload + 1 + b[payload];
                pmtPid = (section[10] & 0x1F) << 8 | section[11];
                loop->tables.push_back(i);
                havePat = true;
            } else if (pid == pmtPid && start && !havePmt) {
                loop->tables.push_back(i);
                havePmt = true;
            }
            // Flag 0x40 marks a point where decoding can begin. Audio packets may carry it too, so
            // the payload must also open with the start code 00 00 01 and a video stream id, E0 to
            // EF.
            if (start && (b[3] & 0x20) && b[4] > 0 && (b[5] & 0x40) && payload + 4 <= kPacket &&
                b[payload] == 0 && b[payload + 1] == 0 && b[payload + 2] == 1 && (b[payload + 3] & 0xF0) == 0xE0)
                loop->keys.push_back(i);
        }
        if (loop->keys.empty() || !havePat || !havePmt)
            return nullptr;
        return loop;
    }

    // Packet i as it is sent in loop `round`: clocks and stamps moved on by
    // whole loops, continuity counters carried on from the loops before.
    void append(std::string& out, size_t i, int64_t round) const {
        const size_t at = out.size();
        out.append(data, i * kPacket, kPacket);
        if (round == 0)
            return;
        auto* b = reinterpret_cast<uint8_t*>(out.data() + at);
        // Round 2, for instance, moves the stamps by 1,728,000 ticks, or 19.2 s. They are 33 bits
        // wide and wrap after about 26.5 hours, which the modulo below follows.
        const int64_t shift = round * kLoop90k;
        constexpr int64_t wrap = int64_t(1) << 33;
        const size_t payload = payloadAt(b);
        if (payload < kPacket) {
            // The counter runs modulo 16 for each PID and counts packets with payload. With 450 of
            // them in a loop, each round adds 450 % 16 = 2, so a packet stored with 5 goes out
            // with 7 in round 1 and 9 in round 2. A break in the count would look like lost
            // packets to a receiver.
            const auto found = payloadPackets.find(pidOf(b));
            const int64_t count = found == payloadPackets.end() ? 0 : found->second;
            b[3] = static_cast<uint8_t>((b[3] & 0xF0) | ((b[3] & 0x0F) + round * count) % 16);
        }
        if ((b[3] & 0x20) && b[4] >= 7 && (b[5] & 0x10))
            writePcr(b + 6, (readPcr(b + 6) + shift) % wrap);
        // Ids from C0 up cover audio and video, and BD is private stream 1. The PTS sits at byte 9
        // of the header and the DTS at byte 14, five bytes each, hence the 19 bytes asked for. A
        // stamp left unshifted would jump back 9.6 s at the seam.
        if ((b[1] & 0x40) && payload + 19 <= kPacket && b[payload] == 0 && b[payload + 1] == 0 &&
            b[payload + 2] == 1 && (b[payload + 3] >= 0xC0 || b[payload + 3] == 0xBD)) {
            const int flags = b[payload + 7] >> 6;
            if (flags & 2)
                writeTimestamp(b + payload + 9, (readTimestamp(b + payload + 9) + shift) % wrap);
            if (flags == 3)
                writeTimestamp(b + payload + 14, (readTimestamp(b + payload + 14) + shift) % wrap);
        }
    }

    // A receiver that joins midway cannot tell which PID carries what until it has the PAT and
    // PMT, so live streams and HLS segments both open with them.
    void appendTables(std::string& out) const {
        for (size_t i : tables)
            append(out, i, 0);
    }

    // HLS: a segment is kSegmentGops key frames long.
    [[nodiscard]] size_t segments() const { return std::max<size_t>(1, keys.size() / kSegmentGops); }
    [[nodiscard]] size_t segmentStart(size_t piece) const { return keys[piece * kSegmentGops]; }
    // The last segment runs to the end of the loop and so takes in a key frame left over when
    // their number does not divide evenly.
    [[nodiscard]] size_t segmentEnd(size_t piece) const {
        return piece + 1 < segments() ? keys[(piece + 1) * kSegmentGops] : packets();
    }
    // Start of segment s on the live clock, counted through the rounds. With five segments to a
    // loop, s = 12 is piece 2 of round 2: 19.2 s plus about 3.84 s into the loop. s must not be
    // negative.
    [[nodiscard]] int64_t segmentTime(int64_t s) const {
        const auto count = static_cast<int64_t>(segments());
        return s / count * kLoop90k + at[segmentStart(static_cast<size_t>(s % count))];
    }
};

// Every channel shares one live clock, started with the first stream.
int64_t liveNow90k() {
    using Clock = std::chrono::steady_clock;
    static const Clock::time_point epoch = Clock::now();
    // One microsecond is 9/100 of a tick: 1,000,000 of them give 90,000.
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - epoch).count() * 9 / 100;
}

// Guards both maps below. liveLoop() and fileClip() take it after gMakeMutex; taking the two in
// the opposite order elsewhere could deadlock. Entries stay until the process ends.
std::mutex gCacheMutex;
std::map<std::string, std::shared_ptr<const TsLoop>> gLoops;
std::map<std::string, std::shared_ptr<const std::string>> gFiles;

std::shared_ptr<const TsLoop> liveLoop(const Options& options, const Recipe& recipe) {
    // Held from the check on disk to the store in the cache, so two first requests for a channel
    // do not make or index its clip twice. The disk is checked before the cache, so a clip deleted
    // meanwhile is made again. A failure is not cached, and the next request tries anew.
    std::lock_guard lock(gMakeMutex);
    const fs::path path = make(options, recipe);
    if (path.empty())
        return nullptr;
    {
        std::lock_guard cache(gCacheMutex);
        if (auto found = gLoops.find(path.string()); found != gLoops.end())
            return found->second;
    }
    auto bytes = readFile(path);
    auto loop = bytes ? TsLoop::index(*bytes) : nullptr;
    if (loop) {
        std::lock_guard cache(gCacheMutex);
        gLoops[path.string()] = loop;
    }
    return loop;
}

std::shared_ptr<const std::string> fileClip(const Options& options, const Recipe& recipe) {
    std::lock_guard lock(gMakeMutex);
    const fs::path path = make(options, recipe);
    if (path.empty())
        return nullptr;
    std::lock_guard cache(gCacheMutex);
    // A failed read leaves the slot null, so the next call reads again. The bytes are shared with
    // the replies and not copied for each viewer.
    auto& slot = gFiles[path.string()];
    if (!slot)
        slot = readFile(path);
    return slot;
}

// Sends from the key frame at or before the live point, first what is due
// at once, then at the pace of the clip's clock (`pace` times as fast).
void pumpLive(const std::shared_ptr<const TsLoop>& loop, Pump& pump, double pace) {
    const int64_t now = liveNow90k();
    // Starts at the live point of this viewer and runs `pace` times as fast: with a pace of 2,
    // three seconds later it stands six seconds on.
    const auto clock = [now, pace] { return now + static_cast<int64_t>(static_cast<double>(liveNow90k() - now) * pace); };
    int64_t round = now / kLoop90k;
    const int64_t into = now % kLoop90k;
    size_t i = loop->keys.front();
    bool found = false;
    // Key frames are in order of time, so the last hit is the nearest one behind the live point:
    // 4.0 s into a loop it is the one at about 3.84 s.
    for (size_t key : loop->keys)
        if (loop->at[key] <= into) {
            i = key;
            found = true;
        }
    // Ahead of the round's first key frame, the nearest one behind is the last of the round
    // before. Round 0 has none before it, so there the stream opens with its first key frame.
    if (!found && round > 0) {
        --round;
        i = loop->keys.back();
    }
    std::string out;
    loop->appendTables(out);
    for (;;) {
        const int64_t due = round * kLoop90k + loop->at[i];
        const int64_t ahead = due - clock() - kLead90k;
        // What is due gets written before any wait, so no finished packets sit in the buffer while
        // the loop sleeps. The 64 KiB limit keeps the opening burst from gathering into one large
        // write. A false from write or sleep is what ends this otherwise endless loop.
        if (ahead > 0 || out.size() >= 64 * 1024) {
            if (!out.empty() && !pump.write(out.data(), out.size()))
                return;
            out.clear();
            // ahead / 90 is in milliseconds, and the pace shortens it: 9000 ticks at a pace of 2
            // are 50 ms. At least 5 ms keeps the loop from spinning; at most 100 ms lets it look
            // at the connection again soon.
            if (ahead > 0 && !pump.sleep(static_cast<int>(std::clamp<int64_t>(
                                 static_cast<int64_t>(static_cast<double>(ahead / 90) / pace), 5, 100))))
                return;
            continue;
        }
        loop->append(out, i, round);
        if (++i == loop->packets()) {
            i = 0;
            ++round;
        }
    }
}

// The segment on air now: the last one that has started.
int64_t currentSegment(const TsLoop& loop) {
    // Begins with the first segment of the current round and corrects from there, since the starts
    // come from the clip's own clock. At 25 s with five segments that is round 2 and segment 10,
    // and the second loop moves on to 13, which starts at about 24.96 s.
    const int64_t now = liveNow90k();
    const auto count = static_cast<int64_t>(loop.segments());
    int64_t s = now / kLoop90k * count;
    while (s > 0 && loop.segmentTime(s) > now)
        --s;
    while (loop.segmentTime(s + 1) <= now)
        ++s;
    return s;
}

std::string playlist(const TsLoop& loop, const std::string& id) {
    const int64_t current = currentSegment(loop);
    const int64_t first = std::max<int64_t>(0, current - kPlaylistSegments + 1);
    // The target duration is a fixed 2, and HLS allows no segment whose rounded length is greater.
    // Longer segments, through kSegmentGops or kGop, need a new number here. There is no end tag,
    // so players keep reloading the list.
    std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:" +
                       std::to_string(first) + "\n";
    for (int64_t s = first; s <= current; ++s) {
        char duration[32];
        std::snprintf(duration, sizeof duration, "%.3f",
                      static_cast<double>(loop.segmentTime(s + 1) - loop.segmentTime(s)) / 90000.0);
        // The address is relative to the playlist: 7/13.ts beside /live/user/pass/7.m3u8 becomes
        // the five-part path that parse() reads as segment 13 of channel 7.
        text += std::string("#EXTINF:") + duration + ",\n" + id + "/" + std::to_string(s) + ".ts\n";
    }
    return text;
}

// Depends on nothing but the loop and s, so viewers asking for the same segment at different times
// get the same bytes.
std::string segment(const TsLoop& loop, int64_t s) {
    const auto count = static_cast<int64_t>(loop.segments());
    const int64_t round = s / count;
    const auto piece = static_cast<size_t>(s % count);
    std::string out;
    loop.appendTables(out);
    for (size_t i = loop.segmentStart(piece); i < loop.segmentEnd(piece); ++i)
        loop.append(out, i, round);
    return out;
}

// ---------------------------------------------------------------- routes

struct Target {
    std::string kind;  // "live", "movie", "series"
    std::string user, pass;
    int id = 0;
    std::string ext;   // "ts", "m3u8", "mp4", ...
    int64_t segment = -1; // HLS segment number
};

// Digits alone, so no sign or space, and at most 18 of them, which always fit in an int64_t. On
// false, `value` is left untouched.
bool number(const std::string& text, int64_t& value) {
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::strtoll(text.c_str(), nullptr, 10);
    return true;
}

bool splitName(const std::string& name, int64_t& value, std::string& ext) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    ext = name.substr(dot + 1);
    return number(name.substr(0, dot), value);
}

// Reads /live/user/pass/7.ts as four parts and, for live alone, /live/user/pass/7/13.ts as five.
// Empty parts count too, so a trailing slash changes the number of parts and the path is refused.
std::optional<Target> parse(const std::string& path) {
    std::vector<std::string> parts;
    for (size_t at = 1; at <= path.size();) {
        const size_t slash = std::min(path.find('/', at), path.size());
        parts.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    if (parts.size() < 4 || (parts[0] != "live" && parts[0] != "movie" && parts[0] != "series"))
        return std::nullopt;
    Target t;
    t.kind = parts[0];
    t.user = parts[1];
    t.pass = parts[2];
    int64_t value = 0;
    if (parts.size() == 4) {
        if (!splitName(parts[3], value, t.ext))
            return std::nullopt;
    } else if (parts.size() == 5 && t.kind == "live" && number(parts[3], value)) {
        int64_t s = 0;
        if (!splitName(parts[4], s, t.ext) || t.ext != "ts")
            return std::nullopt;
        t.segment = s;
    } else {
        return std::nullopt;
    }
    if (value > INT32_MAX)
        return std::nullopt;
    t.id = static_cast<int>(value);
    return t;
}

// What the clip of a stream is made from; nullopt for an id the catalogue lacks.
std::optional<Recipe> recipeFor(const State& state, const Target& t) {
    Recipe r;
    if (t.kind == "live") {
        const Channel* c = state.catalogue.channel(t.id);
        if (!c || (t.ext != "ts" && t.ext != "m3u8"))
            return std::nullopt;
        r.label = c->num > 0 ? std::to_string(c->num) + "  " + c->name : c->name;
        return r;
    }
    if (t.kind == "movie") {
        const Movie* m = state.catalogue.movie(t.id);
        if (!m)
            return std::nullopt;
        r.label = m->name;
    } else {
        // Episodes are looked up by walking all series. A label still empty afterwards means that
        // no episode has this id.
        for (const Series& s : state.catalogue.series)
            for (const Episode& e : state.catalogue.episodes(s))
                if (e.id == t.id)
                    r.label = s.name + "  T" + std::to_string(e.season) + " E" + std::to_string(e.episodeNum);
        if (r.label.empty())
            return std::nullopt;
    }
    // At least 1, because 0 seconds in a recipe asks for a loop instead of a file.
    r.seconds = std::max(1, state.options.movieSeconds);
    r.tracks = t.ext == "mkv";
    r.format = t.ext == "mkv" ? "matroska" : "mp4";
    return r;
}

std::string statusPage(int status) {
    const std::string code = std::to_string(status);
    return "<html><head><title>" + code + "</title></head><body><h1>" + code + "</h1></body></html>\n";
}

} // namespace

Reply stream(State& state, const Request& request, const std::string& /*base*/) {
    const std::optional<Target> t = parse(request.path);
    if (!t)
        return Reply::notFound();
    std::optional<Account> account;
    // accounts() returns a copy that lives until the loop ends, so the match can be moved out of
    // it. Where two accounts share name and password, the later one wins.
    for (Account& a : state.accounts())
        if (a.username == t->user && a.password == t->pass)
            account = std::move(a);
    if (!account)
        return Reply::text(401, "text/html", statusPage(401));
    if (account->httpStatus != 0)
        return Reply::text(account->httpStatus, "text/html", statusPage(account->httpStatus));
    const std::optional<Recipe> recipe = recipeFor(state, *t);
    if (!recipe)
        return Reply::notFound();

    if (t->kind != "live") {
        auto bytes = fileClip(state.options, *recipe);
        if (!bytes)
            return Reply::text(503, "text/plain", "no clip (is ffmpeg installed?)\n");
        Reply reply = Reply::shared(std::move(bytes));
        reply.contentType = recipe->format == "mp4" ? "video/mp4" : "video/x-matroska";
        reply.byteRanges = true;
        return reply;
    }
    auto loop = liveLoop(state.options, *recipe);
    if (!loop)
        return Reply::text(503, "text/plain", "no clip (is ffmpeg installed?)\n");
    if (t->segment >= 0) {
        // Segments up to one loop, 9.6 s, ahead of the live clock are sent early; later ones do
        // not exist yet. Old segments remain available, since they are computed on request.
        if (loop->segmentTime(t->segment) > liveNow90k() + kLoop90k)
            return Reply::notFound();
        return Reply::text(200, "video/mp2t", segment(*loop, t->segment));
    }
    if (t->ext == "m3u8")
        return Reply::text(200, "application/vnd.apple.mpegurl", playlist(*loop, std::to_string(t->id)));
    // Counted while it is sent: httplib lets go of the body's maker when the
    // connection ends.
    std::shared_ptr<void> held = state.holdStream(account->username, account->maxConnections);
    // Only this endless form counts against maxConnections; files, playlists and segments have
    // returned above.
    if (!held)
        return Reply::text(403, "text/plain", "max connections reached\n");
    Reply reply;
    reply.contentType = "video/mp2t";
    // pumpLive() divides by the pace, so 0 must not get through.
    const double pace = std::max(0.01, state.options.livePace);
    reply.stream = [loop, held, pace](Pump& pump) { pumpLive(loop, pump, pace); };
    return reply;
}

// Turns the trouble named on a channel or movie into a Fault for this path. An unreadable path, an
// unknown id, an episode, or an empty or unfamiliar word gives nullopt.
std::optional<Fault> streamTrouble(const State& state, const std::string& path) {
    const std::optional<Target> t = parse(path);
    if (!t)
        return std::nullopt;
    const Channel* channel = t->kind == "live" ? state.catalogue.channel(t->id) : nullptr;
    const Movie* movie = t->kind == "movie" ? state.catalogue.movie(t->id) : nullptr;
    // One branch makes a temporary string, so the whole expression yields a copy, and the
    // reference keeps it alive until the function returns.
    const std::string& trouble = channel ? channel->trouble : movie ? movie->trouble : std::string();
    if (trouble.empty())
        return std::nullopt;
    Fault f;
    f.path = path;
    // Some picture first: about 2 s of the live loop, the first half minute
    // of a film (whose resumes then find nothing more).
    const int64_t someBytes = channel ? 300'000 : 4'000'000;
    if (trouble == "caido")
        f.status = 404;
    else if (trouble == "sin_respuesta")
        f.noAnswer = true;
    else if (trouble == "se_congela")
        f.stallAfterBytes = someBytes;
    else if (trouble == "se_corta")
        f.endAfterBytes = someBytes;
    else if (trouble == "no_es_video")
        f.htmlBody = true;
    else
        return std::nullopt;
    return f;
}

bool prepareStream(State& state, const std::string& path) {
    // Makes and caches the same clip that stream() would use, so the request that follows need not
    // wait for ffmpeg. No account is involved.
    const std::optional<Target> t = parse(path);
    if (!t)
        return false;
    const std::optional<Recipe> recipe = recipeFor(state, *t);
    if (!recipe)
        return false;
    return t->kind == "live" ? liveLoop(state.options, *recipe) != nullptr
                             : fileClip(state.options, *recipe) != nullptr;
}

namespace {

// "YYYY-MM-DD:HH-MM" on the line's wall clock, to UTC seconds; -1 when unreadable.
int64_t catchupStart(const std::string& text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d:%2d-%2d%c", &y, &mo, &d, &h, &mi, &tail) != 5 || mo < 1 || mo > 12 ||
        d < 1 || d > 31 || h > 23 || mi > 59)
        return -1;
    // Days from the civil date (Howard Hinnant's algorithm).
    y -= mo <= 2;
    // January and February count with the year before, which puts the leap day at the end of a
    // year. For 2024-03-01, era is 5, yoe 24, doy 0 and doe 8766, so days = 730485 + 8766 - 719468
    // = 19783 since 1970-01-01.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * unsigned(mo + (mo > 2 ? -3 : 9)) + 2) / 5 + unsigned(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int64_t days = int64_t(era) * 146097 + int64_t(doe) - 719468;
    return days * 86400 + h * 3600 + mi * 60 - kServerUtcOffset;
}

} // namespace

// Accepts the same request in two forms, a script with parameters and a path, each of which can be
// switched off in the options. Both fill the same five texts, which are then checked once for
// account, numbers and archive window.
Reply timeshift(State& state, const Request& request) {
    std::string user, pass, minutesText, start, idText;
    const bool script = request.path == "/streaming/timeshift.php";
    if (script) {
        if (!state.options.catchupScript)
            return Reply::notFound();
        user = request.param("username");
        pass = request.param("password");
        idText = request.param("stream");
        start = request.param("start");
        minutesText = request.param("duration");
    } else {
        if (!state.options.catchupPath)
            return Reply::notFound();
        // /timeshift/{user}/{password}/{minutes}/{start}/{id}.ts
        std::vector<std::string> parts;
        for (size_t at = 1; at <= request.path.size();) {
            const size_t slash = std::min(request.path.find('/', at), request.path.size());
            parts.push_back(request.path.substr(at, slash - at));
            at = slash + 1;
        }
        if (parts.size() != 6)
            return Reply::notFound();
        user = parts[1];
        pass = parts[2];
        minutesText = parts[3];
        start = parts[4];
        int64_t id = 0;
        std::string ext;
        if (!splitName(parts[5], id, ext) || ext != "ts")
            return Reply::notFound();
        idText = std::to_string(id);
    }
    bool known = false;
    for (const Account& a : state.accounts())
        known = known || (a.username == user && a.password == pass && a.httpStatus == 0);
    if (!known)
        return Reply::text(401, "text/html", statusPage(401));
    int64_t id = 0, minutes = 0;
    const int64_t from = catchupStart(start);
    if (!number(idText, id) || !number(minutesText, minutes) || minutes < 1 || from < 0 || id > INT32_MAX)
        return Reply::notFound();
    const Channel* c = state.catalogue.channel(int(id));
    const int64_t now = int64_t(std::time(nullptr));
    // The start must lie between now and archiveDays back: with 2 days, a start 47 hours ago
    // passes and one 49 hours ago does not. A channel without an archive gives 404 as well.
    if (!c || c->archiveDays <= 0 || from > now || from < now - int64_t(c->archiveDays) * 86400)
        return Reply::notFound();
    // The picture says which moment was asked for, on the line's clock.
    Recipe recipe;
    recipe.label = c->name + "  " + start.substr(0, 10) + " " + start.substr(11, 2) + ":" + start.substr(14, 2);
    // The shorter of the two lengths: 90 minutes asked for with movieSeconds at 600 gives a clip
    // of 600 s. The lower bound of 1 keeps the recipe from turning into a loop.
    recipe.seconds = int(std::min<int64_t>(minutes * 60, std::max(1, state.options.movieSeconds)));
    recipe.format = "mpegts";
    auto bytes = fileClip(state.options, recipe);
    if (!bytes)
        return Reply::text(503, "text/plain", "no clip (is ffmpeg installed?)\n");
    Reply reply = Reply::shared(std::move(bytes));
    reply.contentType = "video/mp2t";
    reply.byteRanges = true;
    return reply;
}

} // namespace fakeline::detail
