// The language file and the resource index "res.xml": the input up to the first NUL byte is
// a language file, the part up to the next NUL a resource index, and every further part a
// name to look up. A loaded language table must resolve every key to its text or to the key
// itself; a resolved layout or language file must stay inside the skin folder, whatever the
// index maps the name to.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dui/language_table.h"
#include "dui/resource_index.h"
#include "fuzz/fuzz_support.h"

namespace {

namespace fs = std::filesystem;
using namespace calvorn;

const fs::path kSkinFolder = "/usr/share/calvorn/skin";

bool InsideSkin(const fs::path& path) {
    const fs::path relative = path.lexically_relative(kSkinFolder);
    return !relative.empty() && *relative.begin() != ".." && !relative.is_absolute();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest = fuzz::AsText(data, size);
    std::vector<std::string_view> parts;
    while (!rest.empty() && parts.size() < 32) {
        const std::size_t end = rest.find('\0');
        parts.push_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    parts.resize(std::max<std::size_t>(parts.size(), 2));
    std::vector<std::string_view> names(parts.begin() + 2, parts.end());
    for (const std::string_view name : {"XML_MAIN", "language/en.xml", "message_text_7", ""}) {
        names.push_back(name);
    }

    dui::LanguageTable language;
    language.LoadFromString(parts[0]);
    for (const std::string_view key : names) {
        const std::optional<std::string> found = language.Find(key);
        if (language.Resolve(key) != (found ? *found : std::string(key))) {
            std::abort();
        }
    }

    dui::ResourceIndex index(kSkinFolder);
    index.LoadIndexFromString(parts[1]);
    for (const std::string_view name : names) {
        const std::optional<fs::path> file = index.ResolveFile(name);
        if (file && !InsideSkin(file->lexically_normal())) {
            std::abort();  // a layout or language file outside the skin folder
        }
        index.ResolveImage(name);
    }
    return 0;
}
