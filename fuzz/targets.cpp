// One reader of a server's answer per target (chosen by FUZZ_<READER>), fed
// the bytes as they would arrive. The readers never throw anything but their
// documented errors, never crash, and never read or write out of bounds.
#include "core/events.h"
#include "core/guide.h"
#include "core/json.h"
#include "core/models.h"
#include "core/xmltv.h"
#include "core/profiles_answers.h"
#include "core/profiles_json.h"
#include "core/remote_config.h"
#include "core/session.h"
#include "core/xtream.h"

#include <QByteArray>
#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace {

// Lists are read as the download does: malformed UTF-8 replaced, never rejected.
[[maybe_unused]] QByteArray asDownloaded(QByteArray bytes)
{
    if (!simdjson::validate_utf8(bytes.constData(), size_t(bytes.size())))
        bytes = QString::fromUtf8(bytes).toUtf8();
    return bytes;
}

// Detail, guide and sign-in answers are read from text, as the requests do.
[[maybe_unused]] Json asText(const QByteArray& bytes)
{
    return parseJson(QString::fromUtf8(bytes).toUtf8());
}

template <typename List> void readList(List (*read)(const QByteArray&), const QByteArray& bytes)
{
    try {
        (void)read(asDownloaded(bytes));
    } catch (const std::runtime_error&) {
        // A list that is no list: the documented failure.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
#if defined(FUZZ_CATEGORIES)
    readList(&Category::listFromText, bytes);
#elif defined(FUZZ_LIVE)
    readList(&LiveChannel::listFrom, bytes);
#elif defined(FUZZ_VOD)
    readList(&Movie::listFrom, bytes);
#elif defined(FUZZ_SERIES)
    readList(&Series::listFrom, bytes);
#elif defined(FUZZ_VOD_INFO)
    (void)VodInfo::fromJson(asText(bytes));
#elif defined(FUZZ_SERIES_INFO)
    const SeriesInfo info = SeriesInfo::fromJson(asText(bytes));
    for (const QString& season : info.seasons)
        if (!info.episodes.contains(season))
            __builtin_trap(); // every season listed has its episodes
#elif defined(FUZZ_SHORT_EPG)
    (void)EpgEntry::listFrom(asText(bytes));
#elif defined(FUZZ_SIGN_IN)
    const Json parts = signInParts(asText(bytes));
    if (signInAccepted(parts)) {
        const Json& info = field(parts, "user_info");
        (void)UserInfo::fromJson(info);
        (void)outputFormatsOf(info);
        (void)dumpJson(info);
    }
#elif defined(FUZZ_CONFIG)
    const ConfigAnswer answer = readConfigAnswer(bytes);
    if (answer.doc && parseJson(answer.stored) != *answer.doc)
        __builtin_trap(); // what is stored reads back as what was taken in
#elif defined(FUZZ_GUIDE_LISTINGS)
    (void)EpgListing::listFrom(asText(bytes));
#elif defined(FUZZ_EVENTS)
    (void)eventsFrom(asText(bytes));
#elif defined(FUZZ_XMLTV)
    // Fed in pieces of sizes the input chooses, as a download cuts it anywhere,
    // and built into a guide whose every programme is then asked for.
    GuideBuilder builder;
    XmltvReader reader;
    int programmes = 0;
    reader.onChannel = [&](GuideChannel&& c) { builder.add(std::move(c)); };
    reader.onProgrammeView = [&](const XmltvReader::ProgrammeView& p) {
        if (p.title.isEmpty() || p.channelId.isEmpty() || p.description.size() > XmltvReader::maxDescriptionBytes)
            __builtin_trap(); // what is handed out is what the reader promises
        ++programmes;
        builder.add(p);
    };
    quint32 state = quint32(size) * 2654435761u ^ (size ? data[size - 1] : 0);
    for (size_t at = 0; at < size;) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const size_t piece = std::min<size_t>(size - at, 1 + state % (state & 0x100 ? 7 : 4096));
        reader.feed(QByteArrayView(bytes).sliced(qsizetype(at), qsizetype(piece)));
        at += piece;
    }
    reader.finish();
    if (reader.stats().programmes != programmes)
        __builtin_trap();
    const std::shared_ptr<const Guide> guide = builder.build();
    for (const QString& key : guide->channelKeys())
        for (const Guide::Programme& p : guide->programmes(key, guide->firstMs(), guide->lastMs() + 1))
            if (p.stopMs <= p.startMs || p.descriptionText().size() > XmltvReader::maxDescriptionBytes)
                __builtin_trap();
#elif defined(FUZZ_PROFILE_LIST)
    (void)listingFrom(parseJson(bytes));
#elif defined(FUZZ_PROFILE_DOC)
    const Pulled pulled = pulledFrom(parseJson(bytes), {QStringLiteral("vod_fav_names"), QStringLiteral("vod_resume_model")});
    for (const auto& [key, text] : pulled.document.entries())
        (void)profiles_json::stringify(profiles_json::array(text));
#else
#error "FUZZ_<READER> names the reader"
#endif
    return 0;
}
