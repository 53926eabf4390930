/*
 * Turns the argument list into a BrandArgs in one pass from left to right. An option's name is
 * looked up in a table, its value is checked and stored by the table's field, and other arguments
 * are collected as file names. The first problem ends the pass with its text in the result, and so
 * does a request for help or the version. The other members may then be half filled, so a caller
 * must look at those three first.
 */
#include "BrandArgs.h"

#include <algorithm>
#include <optional>

#include "TextResources.h"
#include "core/WindowsNames.h"

namespace setupbrand {

namespace {

// Longest text taken, in UTF-16 units: far more than a caption shows, and
// short enough that every resource stays within its 16-bit lengths.
constexpr std::size_t kMaxText = 260;
// The log folder goes under the user's application-data folder, and the log's
// name after it: short enough that the whole path keeps within Windows' 260.
constexpr std::size_t kMaxLogFolder = 120;

// Ties a row of the option table to its case in ParseBrandArgs. A value without a case there is
// taken as a plain text, and one that the default branch does not name either would overwrite the
// description.
enum class Field {
    kSplash,
    kIcon,
    kCaption,
    kBoxCaption,
    kLogFolder,
    kCompany,
    kProduct,
    kDescription,
    kCopyright,
    kVersion,
    kSeal
};

struct OptionName {
    const char* name;
    Field field;
};

// A name must match in full. The row's index also picks its flag in the array that catches
// repeated options, which is sized from this table.
constexpr OptionName kOptions[] = {
    {"--splash", Field::kSplash},
    {"--icon", Field::kIcon},
    {"--caption", Field::kCaption},
    {"--box-caption", Field::kBoxCaption},
    {"--log-folder", Field::kLogFolder},
    {"--company", Field::kCompany},
    {"--product", Field::kProduct},
    {"--description", Field::kDescription},
    {"--copyright", Field::kCopyright},
    {"--product-version", Field::kVersion},
    {"--seal", Field::kSeal},
};

// Converts first and then checks the UTF-16 units, so a character outside the basic plane counts
// as two towards the limit. The text may be filled even when a problem is returned.
std::string Text(const std::string& option, const std::string& value, std::size_t limit, std::u16string& text)
{
    if (!Utf8ToUtf16(value, text))
        return option + ": the text is not UTF-8";
    if (text.empty())
        return option + ": the text is empty";
    if (text.size() > limit)
        return option + ": the text is longer than " + std::to_string(limit) + " characters";
    // C0, DEL and C1 (U+0080 to U+009F: U+0085 is a line break to some
    // readers, U+009B a terminal's escape).
    for (char16_t unit : text)
        if (unit < 0x20 || (unit >= 0x7F && unit <= 0x9F))
            return option + ": the text holds a control character";
    return std::string();
}

// X.Y.Z or X.Y.Z.W, each number from 0 to 65535; W is 0 when not given.
std::string Version(const std::string& value, std::array<std::uint16_t, 4>& version, unsigned& parts)
{
    const std::string problem =
        "--product-version: give X.Y.Z or X.Y.Z.W, numbers from 0 to 65535, not '" + value + "'";
    version = {};
    parts = 0;
    std::size_t at = 0;
    while (true) {
        std::uint32_t number = 0;
        std::size_t digits = 0;
        // Six digits are enough to see that a number is too large, and 999999 still fits 32 bits.
        // A seventh digit is left unread and fails the test for a dot below.
        while (at < value.size() && value[at] >= '0' && value[at] <= '9' && digits < 6) {
            number = number * 10 + static_cast<std::uint32_t>(value[at++] - '0');
            ++digits;
        }
        // No digits covers an empty value, "1..2" and "1.2.3.", where the loop comes round after
        // the last dot with nothing left. The count is tested before the store, so the fifth
        // number of "1.2.3.4.5" is refused, not written past the array.
        if (digits == 0 || number > 0xFFFF || parts == version.size())
            return problem;
        version[parts++] = static_cast<std::uint16_t>(number);
        if (at == value.size())
            break;
        if (value[at] != '.')
            return problem;
        ++at;
    }
    return parts >= 3 ? std::string() : problem;
}

} // namespace

std::string CheckLogFolder(std::string_view folder)
{
    if (folder.empty())
        return "it is empty";
    if (folder.find('/') != std::string_view::npos)
        return "it holds a '/': separate its names with '\\'";
    if (folder.front() == '\\')
        return "it starts with '\\': give a folder under the user's application data, such as Acme\\Quill";
    if (folder.back() == '\\')
        return "it ends with '\\'";
    std::size_t start = 0;
    while (start <= folder.size()) {
        // The last name has no backslash after it, so npos is cut to the size; otherwise end + 1
        // would wrap to 0 and the loop would start over. For Acme\Quill, start goes 0, 5, 11 and
        // the loop ends, as 11 is past the size of 10.
        const std::size_t end = std::min(folder.find('\\', start), folder.size());
        const std::string_view name = folder.substr(start, end - start);
        // Also keeps the call of back() below from meeting an empty name.
        if (name.empty())
            return "it holds an empty name ('\\\\')";
        if (name == "." || name == "..")
            return "it holds '" + std::string(name) + "': give plain names only";
        // The cast matters where char is signed: the bytes of a non-ASCII UTF-8 character would be
        // negative and pass for control characters.
        for (char c : name)
            if (static_cast<unsigned char>(c) < 0x20 || std::string_view("<>:\"|?*").find(c) != std::string_view::npos)
                return c == ':' ? "it holds a ':' (a drive or a stream): give a relative path"
                                : "it holds a character Windows does not allow in a name";
        if (name.back() == '.' || name.back() == ' ')
            return "a name in it ends with a dot or blank, which Windows drops";
        if (core::IsReservedDeviceName(name))
            return "it holds a device name (" + std::string(name) + ")";
        start = end + 1;
    }
    return std::string();
}

BrandArgs ParseBrandArgs(const std::vector<std::string>& args)
{
    BrandArgs result;
    std::vector<std::string> positional;
    bool optionsEnded = false;
    bool seen[sizeof kOptions / sizeof kOptions[0]] = {};
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty argument count as file names. After "--" everything does, which
        // allows a file name that starts with a dash.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Wins over whatever follows, but a problem in an earlier argument has already returned.
        if (arg == "--help" || arg == "-h") {
            result.help = true;
            return result;
        }
        if (arg == "--version") {
            result.version = true;
            return result;
        }
        // Split at the first '=', so --caption=A=B gives the value "A=B". Without one, npos makes
        // the name the whole argument.
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        std::size_t which = 0;
        while (which < std::size(kOptions) && name != kOptions[which].name)
            ++which;
        if (which == std::size(kOptions)) {
            result.problem = "unknown option " + name;
            return result;
        }
        if (seen[which]) {
            result.problem = name + " is given twice";
            return result;
        }
        seen[which] = true;
        std::string value;
        // "--caption=" gives an empty value, which the checks below refuse. In the other form the
        // next argument is taken even if it looks like an option.
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            result.problem = name + " needs a value";
            return result;
        }

        std::string problem;
        std::u16string text;
        BrandInputs& in = result.inputs;
        switch (kOptions[which].field) {
        case Field::kSplash:
            result.splashPath = value;
            problem = value.empty() ? name + " needs a file" : std::string();
            break;
        case Field::kIcon:
            result.iconPath = value;
            problem = value.empty() ? name + " needs a file" : std::string();
            break;
        case Field::kSeal:
            result.sealDepot = value;
            problem = value.empty() ? name + " needs the depot folder" : std::string();
            break;
        case Field::kVersion:
            in.productVersion.emplace();
            problem = Version(value, *in.productVersion, in.productVersionParts);
            break;
        case Field::kLogFolder:
            // The general text checks come first; the folder rules then read the UTF-8 value, not
            // the converted text.
            problem = Text(name, value, kMaxLogFolder, text);
            if (problem.empty()) {
                if (std::string why = CheckLogFolder(value); !why.empty())
                    problem = name + " '" + value + "': " + why;
            }
            in.logFolder = text;
            break;
        default:
            problem = Text(name, value, kMaxText, text);
            std::optional<std::u16string>* target = kOptions[which].field == Field::kCaption      ? &in.caption
                                                    : kOptions[which].field == Field::kBoxCaption ? &in.boxCaption
                                                    : kOptions[which].field == Field::kCompany    ? &in.company
                                                    : kOptions[which].field == Field::kProduct    ? &in.product
                                                    : kOptions[which].field == Field::kCopyright  ? &in.copyright
                                                                                                  : &in.description;
            *target = text;
            break;
        }
        if (!problem.empty()) {
            result.problem = problem;
            return result;
        }
    }
    // Counted after the loop, so a bad option is reported ahead of a missing file name. With three
    // or more, the third is the one named.
    if (positional.size() != 2) {
        result.problem = positional.size() < 2 ? "give the program to brand and the file to write"
                                               : "unexpected argument " + positional[2];
        return result;
    }
    result.input = positional[0];
    result.output = positional[1];
    return result;
}

} // namespace setupbrand
