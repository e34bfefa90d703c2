#pragma once
// The live stream receiver: one TCP connection to the device's web port, one GET
// request for "/Getvideo.cgi", then the reply read as an endless sequence of frame
// header and JPEG picture (the reply is not parsed as HTTP: its first bytes are
// taken as the first frame header and whatever does not fit the frame rules is
// dropped by the splitter's resynchronisation).

#include <string>

namespace media {

// The request exactly as the device expects it. The Accept-Language line carries
// the four characters "/r/n" and the Accept-Encoding text on the same line.
std::string BuildVideoRequest(const std::string& cookie, const std::string& hostHeaderText);

} // namespace media
