#pragma once
// Request parsing, reply writing and the small text helpers of the simulator.
// Requests are taken as the client sends them: a GET line, header lines ended by
// CR LF (a lone LF is accepted too), an empty line and an optional body whose length
// a Content-Length header announces, also on GET. Names and values in the query are
// kept exactly as sent: the client escapes nothing, so neither does the parser.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace devsim {

using NameValueList = std::vector<std::pair<std::string, std::string>>;

struct Request {
    std::string raw; // every byte received for this request, header and body
    std::string method;
    std::string target; // path and query as on the request line
    std::string path;
    std::string version;
    NameValueList params;  // query items in wire order
    NameValueList headers; // header lines in wire order, value without leading blanks
    std::string body;
    bool complete = false; // header end seen and the announced body read in full
    std::string extra;     // bytes that came after the announced body (a streaming upload's data)
};

// First value of a query item, or nothing.
std::optional<std::string> findParam(const Request& request, std::string_view name);
// First value of a header, name compared without regard to case.
std::optional<std::string> findHeader(const Request& request, std::string_view name);

// Fills method, target, path, version, params and headers from the header text
// (everything before the empty line). False when there is no request line.
bool parseRequestHead(std::string_view head, Request& request);

// Splits "a=1&b&c=" into ordered items; an item without "=" gets an empty value.
NameValueList splitQuery(std::string_view query);

std::string lowerAscii(std::string_view text);
std::string base64Encode(std::string_view bytes);
std::optional<std::string> base64Decode(std::string_view text);
std::optional<std::string> hexDecode(std::string_view text);
// A JSON string literal; bytes 0x80-0xFF are written as \u0080-\u00FF so any byte
// sequence survives (read back as Latin-1).
std::string jsonString(std::string_view text);
// Decimal or 0x-prefixed hexadecimal integer; nothing on junk.
std::optional<long long> parseInteger(std::string_view text);

std::string reasonPhrase(int status);
// "HTTP/1.1 <status> <reason>" with Content-Length (when withLength) and Connection: close.
std::string replyHead(int status, size_t bodyLength, bool withLength = true);

} // namespace devsim
