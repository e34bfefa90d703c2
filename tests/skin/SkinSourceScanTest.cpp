// Every bitmap that the program's sources name ("BMP\\..." or "BMP/...") must be one
// the skin generator draws. A format pattern ("BMP\\ch%d.bmp") must match at least
// one manifest name.
#include <gtest/gtest.h>

#include "core/SkinManifest.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

namespace fs = std::filesystem;

namespace {

// The string literals of C++ source text, escapes decoded, comments skipped.
std::vector<std::string> stringLiterals(const std::string& src)
{
    std::vector<std::string> out;
    size_t i = 0;
    const size_t n = src.size();
    // Each branch moves past a whole comment or literal, so a quote inside one cannot open a
    // string by mistake.
    while (i < n) {
        if (src.compare(i, 2, "//") == 0) {
            // Leaves i on the line break, which the last branch then steps over.
            i = src.find('\n', i);
            if (i == std::string::npos)
                break;
        } else if (src.compare(i, 2, "/*") == 0) {
            i = src.find("*/", i + 2);
            // A comment without an end runs to the end of the text, so nothing is left to collect.
            if (i == std::string::npos)
                break;
            i += 2;
        } else if (src[i] == '\'') {
            // character literal; also a digit separator (1'000), which never holds a quote
            ++i;
            // A backslash takes the next character with it, so an escaped quote does not end the
            // literal early. The line break is a stop in case no closing quote follows.
            while (i < n && src[i] != '\'' && src[i] != '\n')
                i += src[i] == '\\' ? 2u : 1u;
            ++i;
        } else if (src.compare(i, 3, "R\"(") == 0) {
            // Raw text is copied as it stands, without decoding. This branch must come before the
            // one for a plain quote, and it has to match on the R, or the quote after it would
            // start an ordinary string. Without an end mark the rest of the source is taken.
            const size_t end = src.find(")\"", i + 3);
            out.push_back(src.substr(i + 3, end == std::string::npos ? std::string::npos : end - i - 3));
            i = end == std::string::npos ? n : end + 2;
        } else if (src[i] == '"') {
            std::string s;
            ++i;
            // Stops at a line break too, so an unclosed quote spoils no more than its own line.
            while (i < n && src[i] != '"' && src[i] != '\n') {
                if (src[i] == '\\' && i + 1 < n) {
                    const char e = src[i + 1];
                    // Apart from \n and \t, an escape yields the character after the backslash. A
                    // doubled backslash in the source therefore becomes a single one, the form the
                    // manifest names have.
                    s += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                    i += 2;
                } else {
                    s += src[i++];
                }
            }
            ++i;
            out.push_back(s);
        } else {
            ++i;
        }
    }
    return out;
}

bool namesBitmap(const std::string& s)
{
    // Eight is the length of the four-character prefix plus the extension. The prefix must match
    // in case, the extension need not. Folder names and unfinished prefixes such as "BMP\N_VGA_"
    // are not counted as pictures.
    if (s.size() < 8 || !(s.rfind("BMP\\", 0) == 0 || s.rfind("BMP/", 0) == 0))
        return false;
    std::string ext = s.substr(s.size() - 4);
    // tolower is undefined for negative values, which a plain char may hold.
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".bmp";
}

// printf conversions (%d, %02d, %.2d, %s, %u) become wildcards.
std::regex patternOf(const std::string& name)
{
    // Builds the expression character by character: "BMP\ch%d.bmp" becomes BMP\\ch[0-9]+\.bmp,
    // which matches "BMP\ch1.bmp".
    std::string re;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '%' && i + 1 < name.size() && name[i + 1] != '%') {
            size_t j = i + 1;
            // Skips flags, width, precision and length up to the conversion letter. For "%02d" j
            // stops at the d.
            while (j < name.size() && std::string("0123456789.-+ #l").find(name[j]) != std::string::npos)
                ++j;
            re += name[j] == 's' ? ".*" : "[0-9]+";
            // i now stands on the conversion letter, and the loop's own step moves past it.
            i = j;
        } else if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) {
            // The backslashes and dots of a path have a meaning in an expression and must be
            // escaped to stand for themselves.
            re += '\\';
            re += c;
        } else {
            re += c;
        }
    }
    return std::regex(re);
}

// The names of `literals` that no manifest entry covers.
std::vector<std::string> unknownBitmaps(const std::vector<std::string>& literals)
{
    std::set<std::string> manifest;
    for (const auto& e : skin::skinManifest())
        manifest.insert(e.path);
    std::vector<std::string> unknown;
    // Taken by value, because the slashes are rewritten in place and the caller's list must stay
    // as it was.
    for (std::string s : literals) {
        if (!namesBitmap(s))
            continue;
        std::replace(s.begin(), s.end(), '/', '\\');
        // The plain lookup comes first, so an expression is built just for a name that is not
        // found and holds a percent sign.
        bool found = manifest.count(s) > 0;
        if (!found && s.find('%') != std::string::npos) {
            const std::regex re = patternOf(s);
            // regex_match must cover the whole name; a match on a part of it does not count.
            found = std::any_of(manifest.begin(), manifest.end(),
                                [&](const std::string& m) { return std::regex_match(m, re); });
        }
        if (!found)
            unknown.push_back(s);
    }
    return unknown;
}

} // namespace

TEST(SkinSourceScan, FindsBitmapLiteralsAndSkipsComments)
{
    // A raw literal keeps the doubled backslashes, so the scanner sees the text as it would stand
    // in a source file.
    const std::string src = R"src(
        // "BMP\\commented.bmp" is no literal
        /* nor "BMP\\blocked.bmp" */
        load("BMP\\LOGIN\\enter.bmp", 'x', '"');
        load("BMP/LOGIN/cancel_over.bmp");
        load("BMP\\nothere.bmp");
        load("BMP\\ch%d.bmp"); load("BMP\\%s_LEFT_TURBO.bmp"); load("BMP\\zz%d.bmp");
        load("BMP\\"); load("BMP\\N_VGA_");
    )src";
    const std::vector<std::string> literals = stringLiterals(src);
    EXPECT_EQ(std::count(literals.begin(), literals.end(), "BMP\\LOGIN\\enter.bmp"), 1);
    // Only the two made-up names remain. The commented names are never collected, the
    // forward-slash name is converted and found, "%s_LEFT_TURBO" matches an entry such as
    // "P_QVGA_LEFT_TURBO", and the two prefixes without an extension are ignored.
    EXPECT_EQ(unknownBitmaps(literals), (std::vector<std::string>{"BMP\\nothere.bmp", "BMP\\zz%d.bmp"}));
}

TEST(SkinSourceScan, EveryBitmapTheProgramNamesIsGenerated)
{
    // The source root is two levels above the test data folder.
    const fs::path root = fs::path(CORVEXA_TEST_DATA).parent_path().parent_path();
    int files = 0;
    for (const char* folder : {"controls", "viewer", "connect", "config", "core", "media", "app"}) {
        const fs::path dir = root / folder;
        // A missing folder is not an error here; the file count at the end catches the case where
        // none was found.
        if (!fs::exists(dir))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h"))
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            ++files;
            // Non-fatal, so one run lists each unknown name in the whole tree.
            for (const std::string& name : unknownBitmaps(stringLiterals(text)))
                ADD_FAILURE() << entry.path().lexically_relative(root).string() << " loads " << name
                              << ", which core/SkinManifest.cpp does not list";
        }
    }
    EXPECT_GT(files, 0);
}
