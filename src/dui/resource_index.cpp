/*
 * Builds a case-insensitive table from resource names to file names, read from XML index files or
 * strings, and resolves names against the skin folder. Lookup maps a name through the table, or
 * keeps it as is, and turns backslashes into slashes. ResolveFile confines the result to the skin
 * folder, and ResolveImage also accepts absolute paths.
 */
#include "dui/resource_index.h"

#include <algorithm>
#include <pugixml.hpp>

#include "dui/attributes.h"
#include "platform/trace.h"

namespace calvorn::dui {

namespace {

std::string Slashes(std::string_view name) {
    std::string result(name);
    // Backslashes become forward slashes, so "skin\a.png" becomes "skin/a.png" on every platform.
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

// Adds every <Item name="..." value="..."/> of the document, at any depth.
void AddItems(ResourceIndex& index, pugi::xml_document& document) {
    struct Walker : pugi::xml_tree_walker {
        ResourceIndex* index = nullptr;
        bool for_each(pugi::xml_node& node) override {
            if (node.type() == pugi::node_element && std::string_view(node.name()) == "Item") {
                const std::string_view name = node.attribute("name").value();
                // Items without a name are skipped. A missing value attribute reads as an empty
                // string in pugixml.
                if (!name.empty()) {
                    index->AddEntry(name, node.attribute("value").value());
                }
            }
            // Returning true keeps the walk going through the whole document, so items nested at
            // any depth are added.
            return true;
        }
    } walker;
    walker.index = &index;
    document.traverse(walker);
}

}  // namespace

ResourceIndex::ResourceIndex(std::filesystem::path skin_folder)
    : skin_folder_(std::move(skin_folder)) {}

bool ResourceIndex::LoadIndex(std::string_view index_file) {
    const std::filesystem::path path = skin_folder_ / Slashes(index_file);
    pugi::xml_document document;
    const pugi::xml_parse_result result = document.load_file(path.c_str());
    if (!result) {
        platform::TraceFormat("dui: cannot read resource index \"%s\": %s", path.c_str(),
                              result.description());
        return false;
    }
    AddItems(*this, document);
    return true;
}

bool ResourceIndex::LoadIndexFromString(std::string_view xml) {
    pugi::xml_document document;
    const pugi::xml_parse_result result = document.load_buffer(xml.data(), xml.size());
    if (!result) {
        platform::TraceFormat("dui: cannot read resource index: %s", result.description());
        return false;
    }
    AddItems(*this, document);
    return true;
}

void ResourceIndex::AddEntry(std::string_view name, std::string_view value) {
    // Names are stored through ToLower, and Lookup applies it too, so lookups ignore case. A later
    // entry with the same name replaces the earlier one, across files too.
    entries_[ToLower(name)] = std::string(value);
}

std::string ResourceIndex::Lookup(std::string_view name) const {
    auto it = entries_.find(ToLower(name));
    // An unknown name is returned as itself, with its slashes converted.
    return Slashes(it != entries_.end() ? std::string_view(it->second) : name);
}

std::optional<std::filesystem::path> ResourceIndex::ResolveFile(std::string_view name) const {
    if (name.empty()) {
        return std::nullopt;
    }
    // lexically_normal collapses "a/../b" to "b", while "../x" keeps its leading ".." for the
    // check below.
    const std::filesystem::path relative = std::filesystem::path(Lookup(name)).lexically_normal();
    if (relative.empty() || relative.is_absolute() || relative.has_root_name() ||
        relative.has_root_directory()) {
        return std::nullopt;
    }
    const auto first = relative.begin();
    // A path that starts by climbing above the skin folder is refused, as are absolute and rooted
    // ones.
    if (first == relative.end() || *first == "..") {
        return std::nullopt;
    }
    return skin_folder_ / relative;
}

std::string ResourceIndex::ResolveImage(std::string_view name) const {
    if (name.empty()) {
        return {};
    }
    const std::filesystem::path path(Lookup(name));
    // Absolute image paths are accepted as is, and only relative ones are joined to the skin
    // folder.
    if (path.is_absolute()) {
        return path.lexically_normal().string();
    }
    return (skin_folder_ / path).lexically_normal().string();
}

}  // namespace calvorn::dui
