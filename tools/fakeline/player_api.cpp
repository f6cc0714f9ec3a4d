// /player_api.php: sign-in, catalogue lists, details and the guide.
#include "detail.h"
#include "json_out.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>

namespace fakeline::detail {
namespace {

int64_t nowSeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::string statusPage(int status) {
    std::string code = std::to_string(status);
    return "<html>\r\n<head><title>" + code + "</title></head>\r\n<body>\r\n<center><h1>" + code +
           "</h1></center>\r\n</body>\r\n</html>\r\n";
}

Reply signIn(const Account& account, const std::string& base, int64_t now) {
    // "http://host:port" -> host, port
    std::string hostPort = base.substr(base.find("://") + 3);
    size_t colon = hostPort.rfind(':');
    std::string host = colon == std::string::npos ? hostPort : hostPort.substr(0, colon);
    std::string port = colon == std::string::npos ? "80" : hostPort.substr(colon + 1);

    JsonOut out;
    out.beginObject().key("user_info").beginObject();
    out.field("username", account.username).field("password", account.password);
    out.field("message", "Bienvenido a tu servicio");
    out.field("auth", 1).field("status", account.status);
    out.key("exp_date");
    // The key is already out, so exactly one value must follow it: an expiry of zero or below
    // becomes JSON null rather than a date.
    if (account.expDate > 0)
        out.numOrText(account.expDate, true);
    else
        out.null();
    out.field("is_trial", "0").field("active_cons", "0");
    // The creation time is derived from the clock, so it always lies 200 days (17,280,000 seconds)
    // before this answer.
    out.textField("created_at", now - 200 * 86400);
    out.textField("max_connections", account.maxConnections);
    out.key("allowed_output_formats").beginArray();
    for (const std::string& f : account.allowedOutputFormats)
        out.str(f);
    out.endArray().endObject();
    out.key("server_info").beginObject();
    out.field("url", host).field("port", port).field("https_port", "443");
    out.field("server_protocol", "http").field("rtmp_port", "8880");
    out.field("timezone", "America/Mexico_City").field("timestamp_now", now);
    // Only this text is shifted by the server's UTC offset; timestamp_now above stays the
    // unshifted Unix time.
    out.field("time_now", utcText(now + kServerUtcOffset));
    out.key("process").boolean(true);
    out.endObject().endObject();
    return Reply::json(std::move(out.s));
}

// The text must be a number to its last character: "12" gives 12, while "12x" stops at the x and
// gives the fallback, as does an empty value. Callers therefore never see an error, only their
// default.
int intParam(const Request& request, const char* name, int fallback) {
    std::string text = request.param(name);
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    return text.empty() || *end ? fallback : static_cast<int>(value);
}

} // namespace

Reply playerApi(State& state, const Request& request, const std::string& base) {
    const std::string user = request.param("username");
    const std::string pass = request.param("password");
    const std::string action = request.param("action");

    // The loop does not stop at a match, so when two accounts share a name and password the last
    // one is used.
    std::optional<Account> account;
    for (Account& a : state.accounts())
        if (a.username == user && a.password == pass)
            account = std::move(a);
    // Clients ask for the account under these names too; panels answer them all alike.
    const bool signingIn =
        action.empty() || action == "get_profile" || action == "get_account_info" || action == "get_server_info";
    // Wrong credentials are answered in two ways: a sign-in gets JSON with auth 0, while a
    // catalogue action gets a 401 page.
    if (!account)
        return signingIn ? Reply::json(R"({"user_info":{"auth":0}})") : Reply::text(401, "text/html", statusPage(401));
    // This comes before the sign-in branch, so an account with its own HTTP status gets that
    // status for sign-in and catalogue actions alike.
    if (account->httpStatus != 0)
        return Reply::text(account->httpStatus, "text/html", statusPage(account->httpStatus));
    if (signingIn)
        return signIn(*account, base, nowSeconds());

    const Catalogue& c = state.catalogue;
    const bool quirks = state.options.quirks;
    const std::string category = request.param("category_id");
    // A list for one category is built anew for each request. The full list goes through the
    // cache, keyed by action and base, because the base goes into building it: clients that reach
    // the server under different hosts must not share one text. Stray elements are passed on only
    // for the full list.
    auto list = [&](ListKind kind) {
        if (!category.empty())
            return Reply::json(streamsJson(c, kind, base, quirks, category));
        return Reply::shared(state.cached(action + "|" + base, [&] {
            return streamsJson(c, kind, base, quirks, {}, state.options.strayElements);
        }));
    };
    // The key is the action alone, since neither the category list nor the quirks setting depends
    // on the host the client used.
    auto categories = [&](const std::vector<Category>& list) {
        return Reply::shared(state.cached(action, [&] { return categoriesJson(list, quirks); }));
    };

    if (action == "get_live_categories")
        return categories(c.liveCategories);
    if (action == "get_vod_categories")
        return categories(c.vodCategories);
    if (action == "get_series_categories")
        return categories(c.seriesCategories);
    if (action == "get_live_streams")
        return list(ListKind::Live);
    if (action == "get_vod_streams")
        return list(ListKind::Vod);
    if (action == "get_series")
        return list(ListKind::Series);
    if (action == "get_vod_info")
        return Reply::json(vodInfoJson(c, intParam(request, "vod_id", 0), base, quirks));
    if (action == "get_series_info")
        return Reply::json(seriesInfoJson(c, intParam(request, "series_id", 0), base, quirks));
    if (action == "get_short_epg")
        return Reply::json(shortEpgJson(c, intParam(request, "stream_id", 0), intParam(request, "limit", 4),
                                        nowSeconds()));
    if (action == "get_simple_data_table")
        return Reply::json(epgTableJson(c, intParam(request, "stream_id", 0), nowSeconds()));
    // An action the panel does not know, as real panels answer it.
    return Reply::json("[]");
}

Reply xmltvReply(State& state, const Request& request) {
    const std::string user = request.param("username");
    const std::string pass = request.param("password");
    bool known = false;
    for (const Account& a : state.accounts())
        known = known || (a.username == user && a.password == pass && a.httpStatus == 0);
    if (!known)
        return Reply::text(401, "text/html", statusPage(401));
    // Made while it is sent: the large line's guide runs to hundreds of megabytes.
    Reply reply;
    // With its charset, as panels send it (and not compressed on the way:
    // compressing hundreds of megabytes as they are made would be the test's
    // slowest part).
    reply.contentType = "application/xml; charset=utf-8";
    const Catalogue* catalogue = &state.catalogue;
    const int64_t now = nowSeconds();
    XmltvShape shape;
    shape.days = std::clamp(intParam(request, "days", 0), 0, 14);
    shape.channels = std::max(intParam(request, "channels", 0), 0);
    shape.uniqueDescriptions = request.param("unique") == "1";
    reply.stream = [catalogue, now, shape](Pump& pump) {
        bool open = true;
        xmltv(*catalogue, now, [&](const std::string& piece) {
            return open = open && pump.write(piece.data(), piece.size());
        }, shape);
        pump.complete = open;
    };
    return reply;
}

} // namespace fakeline::detail
