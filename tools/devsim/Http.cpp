/*
 * Parses the text of an HTTP request into a Request and writes the head of the reply, with the
 * encoders and number parsers that go with them. parseRequestHead cuts the head into lines, splits
 * the target and hands its query to splitQuery; findParam and findHeader then search the resulting
 * lists. Parsing works on views into the caller's text and copies what it stores. Malformed
 * numbers and encodings come back as an empty optional, so callers can choose their own fallback.
 */
#include "tools/devsim/Http.h"

#include <cctype>
#include <charconv>
#include <cstdio>

namespace devsim {

namespace {

std::string_view trimLeft(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    return text;
}

std::string_view stripCr(std::string_view line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

} // namespace

// The name is compared with case, unlike in findHeader. An item sent without a value yields an
// empty string, which differs from the empty optional for a missing one.
std::optional<std::string> findParam(const Request& request, std::string_view name)
{
    for (const auto& [key, value] : request.params)
        if (key == name)
            return value;
    return std::nullopt;
}

std::optional<std::string> findHeader(const Request& request, std::string_view name)
{
    const std::string wanted = lowerAscii(name);
    for (const auto& [key, value] : request.headers)
        if (lowerAscii(key) == wanted)
            return value;
    return std::nullopt;
}

NameValueList splitQuery(std::string_view query)
{
    NameValueList items;
    while (!query.empty()) {
        const size_t amp = query.find('&');
        // Without a further '&', amp is npos and substr takes the whole remainder.
        const std::string_view item = query.substr(0, amp);
        // Splitting at the first '=' keeps later ones in the value: "a=b=c" gives a and "b=c".
        const size_t eq = item.find('=');
        if (eq == std::string_view::npos)
            items.emplace_back(std::string(item), std::string());
        else
            items.emplace_back(std::string(item.substr(0, eq)), std::string(item.substr(eq + 1)));
        if (amp == std::string_view::npos)
            break;
        // After a trailing '&' nothing is left and the loop ends, so "a=1&" gives one item, while
        // "a&&b" gives an unnamed one in the middle.
        query.remove_prefix(amp + 1);
    }
    return items;
}

// Pass a fresh Request: headers are appended to what is there, and params is left alone when the
// target has no query. A false return leaves the request unchanged.
bool parseRequestHead(std::string_view head, Request& request)
{
    size_t lineEnd = head.find('\n');
    const std::string_view requestLine = stripCr(head.substr(0, lineEnd));
    // Request line: METHOD SP TARGET SP VERSION; the target holds no blank since the
    // client does not escape, but a blank inside a value is possible, so the version
    // is taken from the last blank.
    const size_t firstBlank = requestLine.find(' ');
    if (firstBlank == std::string_view::npos || firstBlank == 0)
        return false;
    request.method = std::string(requestLine.substr(0, firstBlank));
    std::string_view rest = requestLine.substr(firstBlank + 1);
    const size_t lastBlank = rest.rfind(' ');
    // The last word counts as the version only if it looks like one. "GET /a?t=x y HTTP/1.1" gives
    // the target "/a?t=x y", and without the version the target would be the same.
    if (lastBlank != std::string_view::npos && rest.substr(lastBlank + 1).starts_with("HTTP/")) {
        request.version = std::string(rest.substr(lastBlank + 1));
        rest = rest.substr(0, lastBlank);
    }
    request.target = std::string(rest);
    const size_t question = rest.find('?');
    request.path = std::string(rest.substr(0, question));
    if (question != std::string_view::npos)
        request.params = splitQuery(rest.substr(question + 1));

    // lineEnd still marks the end of the line just handled, so each pass first drops that line and
    // then looks for the next. The last line may lack a line feed.
    while (lineEnd != std::string_view::npos) {
        head.remove_prefix(lineEnd + 1);
        lineEnd = head.find('\n');
        const std::string_view line = stripCr(head.substr(0, lineEnd));
        if (line.empty())
            continue;
        const size_t colon = line.find(':');
        // A line without a colon is kept as a name with an empty value, so odd input remains
        // visible.
        if (colon == std::string_view::npos)
            request.headers.emplace_back(std::string(line), std::string());
        else
            request.headers.emplace_back(std::string(line.substr(0, colon)),
                                         std::string(trimLeft(line.substr(colon + 1))));
    }
    return true;
}

std::string lowerAscii(std::string_view text)
{
    std::string out(text);
    // tolower is undefined for negative values other than EOF, so bytes from 0x80 up must pass
    // through unsigned char.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

namespace {
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

// Each three bytes become four characters of six bits. One or two bytes left over are padded with
// zero bits and '=': "Man" gives "TWFu", "Ma" gives "TWE=" and "M" gives "TQ==".
std::string base64Encode(std::string_view bytes)
{
    std::string out;
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const auto v =
            static_cast<uint32_t>((uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]));
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += kBase64Alphabet[(v >> 6) & 63];
        out += kBase64Alphabet[v & 63];
    }
    if (i + 1 == bytes.size()) {
        const auto v = static_cast<uint32_t>(uint8_t(bytes[i]) << 16);
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const auto v = static_cast<uint32_t>((uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8));
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += kBase64Alphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// Accepts the standard and the URL-safe alphabet, with or without padding. Decoding stops at the
// first '='; before that, a foreign character, including a line break, fails the whole text.
std::optional<std::string> base64Decode(std::string_view text)
{
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+' || c == '-')
            return 62;
        if (c == '/' || c == '_')
            return 63;
        return -1;
    };
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=')
            break;
        const int v = value(c);
        if (v < 0)
            return std::nullopt;
        // Old bits may fall off the top of acc, since at most the low 12 are still needed. For
        // "TQ==", 19 and 16 combine to 1232, and dropping the four spare bits leaves 77, the
        // letter M.
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((acc >> bits) & 0xFF);
        }
    }
    return out;
}

// Blanks, colons and dashes are dropped before the digits are paired, so "FF:d8" and "FFd8" give
// the same two bytes. An odd number of digits fails.
std::optional<std::string> hexDecode(std::string_view text)
{
    std::string digits;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
        else if (c != ' ' && c != ':' && c != '-')
            return std::nullopt;
    if (digits.size() % 2 != 0)
        return std::nullopt;
    std::string out;
    // stoi cannot throw here, because the filter above let through nothing but hex digits.
    for (size_t i = 0; i < digits.size(); i += 2)
        out += char(std::stoi(digits.substr(i, 2), nullptr, 16));
    return out;
}

std::string jsonString(std::string_view text)
{
    std::string out = "\"";
    for (const char raw : text) {
        const auto c = static_cast<unsigned char>(raw);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c >= 0x7F) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out += char(c);
            }
        }
    }
    out += '"';
    return out;
}

std::optional<long long> parseInteger(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // The prefix is removed by hand because from_chars does not accept it. The sign is already
    // gone, so "-0x10" gives -16. A bare "0x" is too short to match and fails below at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The end test rejects trailing text such as "12ab", and the error test covers values too
    // large for long long.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return negative ? -value : value;
}

std::string reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 202: return "Accepted";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    // A status outside the list still needs some phrase to keep the status line well formed.
    default: return "Status";
    }
}

// Ends with the empty line, so the body can be appended directly. With withLength false,
// bodyLength is ignored and the closing of the connection is what marks the end of the body.
std::string replyHead(int status, size_t bodyLength, bool withLength)
{
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) + "\r\n";
    head += "Server: devsim\r\n";
    head += "Content-Type: text/plain\r\n";
    if (withLength)
        head += "Content-Length: " + std::to_string(bodyLength) + "\r\n";
    head += "Connection: close\r\n\r\n";
    return head;
}

} // namespace devsim
