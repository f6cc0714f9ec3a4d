// A configuration answer, read and checked without the request.
#include "core/remote_config.h"

#include <QStringDecoder>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <iterator>

namespace {

// The sections the application reads.
constexpr const char* kSections[] = {"windows", "ads", "vencimiento", "infantil"};

} // namespace

ConfigAnswer readConfigAnswer(const QByteArray& body)
{
    ConfigAnswer out;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(body);
    if (utf8.hasError()) {
        out.problem = QStringLiteral("texto UTF-8 inválido");
        return out;
    }
    auto doc = std::make_shared<Json>(parseJson(text.toUtf8()));
    if (doc->is_discarded()) {
        out.problem = QStringLiteral("JSON inválido");
        return out;
    }
    if (!doc->is_object())
        return out;
    // An object with keys but none of the sections (an error document during
    // the panel's maintenance) would put the built-ins in place of the server
    // address, the kids rules and the PIN. An empty object is the brand
    // configuring nothing.
    const bool anySection = std::any_of(std::begin(kSections), std::end(kSections),
                                        [&doc](const char* name) { return doc->contains(name); });
    if (!doc->empty() && !anySection) {
        out.problem = QStringLiteral("el documento no trae ninguna sección");
        return out;
    }
    out.stored = dumpJson(*doc);
    out.doc = std::move(doc);
    return out;
}
