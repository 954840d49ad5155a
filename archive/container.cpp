// The archive's layout: header, table block and lookups. (First version: layout only.)
#include "archive/internal.h"

namespace archive {

struct ArchiveContext {
    std::uint16_t version = 0;
    std::uint32_t codePage = DefaultCodePage;
    KeyBytes key{};
};

void ArchiveContextDeleter::operator()(ArchiveContext* context) const {
    delete context;
}

std::size_t headerSize(std::uint16_t version) {
    return version <= 3 ? 24 : version <= 5 ? 28 : version == 6 ? 48 : 0;
}
std::size_t fileEntrySize(std::uint16_t version) {
    return version <= 1 ? 40 : version <= 5 ? 44 : version == 6 ? 64 : 0;
}
std::size_t directoryRecordSize(std::uint16_t version) {
    return version <= 5 ? 16 : version == 6 ? 32 : 0;
}
bool versionHasPacking(std::uint16_t version) {
    return version >= 2;
}
std::uint64_t tableBlockKeyPosition(std::uint16_t version, std::uint64_t tableBlockStart) {
    return version <= 4 ? tableBlockStart : 0;
}
std::uint64_t memberKeyPosition(std::uint16_t version, std::uint64_t storedOffset,
                                std::uint64_t dataSize, std::uint64_t index) {
    return (version <= 4 ? storedOffset : dataSize) + index;
}
bool isKnownCodePage(std::uint64_t codePage) {
    switch (codePage) {
    case 932:
    case 936:
    case 949:
    case 950:
    case 1200:
    case 1201:
    case 1252:
    case 32764:
    case 32766:
    case 32767:
    case 65001:
        return true;
    default:
        return false;
    }
}

ArchivePtr loadArchiveTables(const std::string&, std::optional<std::string_view>) {
    return nullptr;
}
std::uint16_t archiveVersion(const ArchiveContext& context) {
    return context.version;
}
std::uint32_t archiveCodePage(const ArchiveContext& context) {
    return context.codePage;
}
const KeyBytes& archiveKey(const ArchiveContext& context) {
    return context.key;
}
SearchName makeSearchName(const ArchiveContext&, std::string_view, std::size_t* bytesUsed) {
    if (bytesUsed) {
        *bytesUsed = 0;
    }
    return {};
}
bool walkDirectories(ArchiveContext&, std::string_view) {
    return false;
}
std::optional<FileEntry> findFileEntry(ArchiveContext&, std::string_view) {
    return std::nullopt;
}
std::vector<ListedEntry> listEntries(const ArchiveContext&) {
    return {};
}
std::optional<std::vector<std::uint8_t>> readMember(const ArchiveContext&, const FileEntry&) {
    return std::nullopt;
}

} // namespace archive
