// Malformed archives: every one is "no archive" or "no member", and the loose file is
// opened instead. Run in the sanitizer build, these also show that nothing is read or
// written outside a buffer.
#include "archive/archive.h"
#include "archive_writer.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>

namespace {

using namespace archive_test;

// Builds small archives in memory, damages them, writes them out under the key and checks what the
// archive reader makes of the result. An Image holds the unkeyed bytes and the places where its
// parts were laid, and Fields turns those places into field offsets, so a case can overwrite a
// number in the plain bytes before keyed() makes the file's bytes. Results are taken from the
// loader and member reader directly and, in the table of cases, also through openFile, where loose
// files with other contents show which source answered.
const std::string packedContent = "packed packed packed \xFE\xFE content";

// One stored member, one packed and one in a subdirectory, so damage to one kind can be told from
// damage to the others. The packed content is 31 bytes, two of them the escape byte 0xFE, which a
// literal block has to double.
std::vector<Node> baseTree() {
    return {
        file("TITLE.PNG", "stored title"),
        packedFile("PACKED.BIN", packedContent, literalBlock(packedContent)),
        dir("SUB", {file("X.BIN", "x in sub")}),
    };
}

// Offsets of the fields that the cases spoil.
struct Fields {
    // Only a reference, so the image must outlive the Fields, and spoiling the image needs no new
    // Fields.
    const Image& image;
    std::size_t width() const { return image.fieldWidth(); }
    // The header is 8 bytes of fixed fields, then four fields of width() bytes: data start, table
    // block start, file table and directory table. With 4-byte fields they lie at 8, 12, 16 and
    // 20, with 8-byte ones at 8, 16, 24 and 32.
    std::size_t tableBlockStart() const { return 8 + width(); }
    std::size_t fileTableOffset() const { return 8 + 2 * width(); }
    std::size_t directoryTableOffset() const { return 8 + 3 * width(); }
    std::size_t dataStart() const { return 8; }
    // The callers give a field's place within an entry for both layouts, and the image's
    // generation picks one. at() throws for a path the image lacks, so a misspelt path fails the
    // test instead of spoiling some other byte.
    std::size_t entry(const std::string& path, std::size_t oldOffset, std::size_t newOffset) const {
        return image.entryAt.at(path) + (image.newGeneration() ? newOffset : oldOffset);
    }
    std::size_t nameOffset(const std::string& path) const { return entry(path, 0, 0); }
    std::size_t attributes(const std::string& path) const { return entry(path, 4, 8); }
    // For a file this is an offset into the data area; for a directory the same field holds the
    // offset of its record in the directory table, which the SUB cases rely on.
    std::size_t dataOffset(const std::string& path) const { return entry(path, 32, 40); }
    std::size_t dataSize(const std::string& path) const { return entry(path, 36, 48); }
    std::size_t packedSize(const std::string& path) const { return entry(path, 40, 56); }
    // A directory record is four fields of width() bytes, with the parent second, the entry count
    // third and the first entry's offset last. The root's record is found under the empty path.
    std::size_t parent(const std::string& directory) const {
        return image.recordAt.at(directory) + width();
    }
    std::size_t entryCount(const std::string& directory) const {
        return image.recordAt.at(directory) + 2 * width();
    }
    std::size_t firstEntry(const std::string& directory) const {
        return image.recordAt.at(directory) + 3 * width();
    }
    // Also the offset of SUB's record in the directory table, as the root's comes first at 0.
    std::size_t recordSize() const { return 4 * width(); }
    std::size_t entrySize() const { return image.newGeneration() ? 64 : 44; }
};

// NoArchive means the tables must not load and all three members come from loose files. NoMember
// means the tables load, the entry is still found, and only reading that one member fails while
// the others read whole.
enum class Outcome { NoArchive, NoMember };

struct Case {
    const char* what;
    Outcome outcome;
    std::string member; // the member that is lost (NoMember)
    // Changes the plain bytes before they are keyed, so the damage is what the reader sees after
    // undoing the key.
    std::function<void(Image&, const Fields&)> spoil;
};

std::vector<Case> cases() {
    using O = Outcome;
    // The largest number a field can hold. Less 3, as a 32-bit table block start, it is
    // 0xFFFFFFFC, so adding a block size of 100 gives 96, which looks in range. Less 2, as a
    // member's offset, adding the 12 bytes of "stored title" gives 9. A bounds check that simply
    // adds would let both through.
    const auto all = [](std::size_t width) { return width == 8 ? ~0ull : 0xFFFFFFFFull; };
    return {
        {"bad magic", O::NoArchive, "", [](Image& i, const Fields&) { i.put(0, 0x5845, 2); }},
        {"version 7", O::NoArchive, "", [](Image& i, const Fields&) { i.put(2, 7, 2); }},
        {"version 65535", O::NoArchive, "", [](Image& i, const Fields&) { i.put(2, 65535, 2); }},
        {"table block past the end of the file", O::NoArchive, "",
         [](Image& i, const Fields&) { i.put(4, i.plain.size() - i.tableBlockStart + 1, 4); }},
        {"table block size of 4 GB", O::NoArchive, "",
         [](Image& i, const Fields&) { i.put(4, 0xFFFFFFFF, 4); }},
        {"table block start past the end of the file", O::NoArchive, "",
         [](Image& i, const Fields& f) {
             // One past the end, not the end itself, so the start is out of range whatever the
             // block's size.
             i.put(f.tableBlockStart(), i.plain.size() + 1, f.width());
         }},
        {"table block start plus size wraps", O::NoArchive, "",
         [&](Image& i, const Fields& f) {
             i.put(f.tableBlockStart(), all(f.width()) - 3, f.width());
         }},
        {"data area past the end of the file", O::NoArchive, "",
         [](Image& i, const Fields& f) { i.put(f.dataStart(), i.plain.size() + 1, f.width()); }},
        {"file table past the table block", O::NoArchive, "",
         [](Image& i, const Fields& f) {
             i.put(f.fileTableOffset(), i.tableBlockSize + 1, f.width());
         }},
        {"directory table past the table block", O::NoArchive, "",
         [](Image& i, const Fields& f) {
             i.put(f.directoryTableOffset(), i.tableBlockSize + 1, f.width());
         }},
        {"no room for the root record", O::NoArchive, "",
         [](Image& i, const Fields& f) {
             // Leaves one byte too few for a record: 15 of 16 with 4-byte fields, 31 of 32 with
             // 8-byte ones.
             i.put(f.directoryTableOffset(), i.tableBlockSize - f.recordSize() + 1, f.width());
         }},
        {"root entry count of 4 billion", O::NoArchive, "",
         [](Image& i, const Fields& f) { i.put(f.entryCount(""), 0xFFFFFFFF, f.width()); }},
        {"root entries running past the table block", O::NoArchive, "",
         [](Image& i, const Fields& f) {
             // First entries count from the file table, so this is the distance to the block's end
             // less one entry, plus one. The first entry starts inside the block but has only 43
             // of its 44 bytes there, or 63 of 64 in the new layout.
             i.put(f.firstEntry(""),
                   i.tableBlockStart + i.tableBlockSize - i.fileTable - f.entrySize() + 1,
                   f.width());
         }},
        {"name entry past the table block", O::NoArchive, "",
         [](Image& i, const Fields& f) {
             // Name offsets count from the start of the table block, so its size is the first
             // offset outside it.
             i.put(f.nameOffset("TITLE.PNG"), i.tableBlockSize, f.width());
         }},
        {"name entry running past the table block", O::NoArchive, "",
         [](Image& i, const Fields&) { i.put(i.nameAt.at("SUB/X.BIN"), 0xFFFF, 2); }},
        {"name entry of no words", O::NoArchive, "",
         [](Image& i, const Fields&) { i.put(i.nameAt.at("TITLE.PNG"), 0, 2); }},
        {"directory record past the table block", O::NoArchive, "",
         [](Image& i, const Fields& f) {
             i.put(f.dataOffset("SUB"), i.tableBlockSize, f.width());
         }},
        {"directory that is the root", O::NoArchive, "",
         [](Image& i, const Fields& f) { i.put(f.dataOffset("SUB"), 0, f.width()); }},
        {"directory naming another parent", O::NoArchive, "",
         [](Image& i, const Fields& f) { i.put(f.parent("SUB"), f.recordSize(), f.width()); }},
        {"directory holding itself", O::NoArchive, "",
         [](Image& i, const Fields& f) {
             // SUB now lists the root's three entries, the third of which is SUB, so a walk that
             // did not notice would never end. All offsets stay in bounds, so bounds checks alone
             // do not catch this.
             i.put(f.firstEntry("SUB"), 0, f.width());
             i.put(f.entryCount("SUB"), 3, f.width());
         }},
        {"two directories sharing a record", O::NoArchive, "",
         [](Image& i, const Fields& f) {
             // The attribute 0x10 makes the file a directory and its data offset then points at
             // SUB's record. That record names the root as its parent, which is right for both
             // entries, so a check of parents does not reveal the sharing.
             i.put(f.attributes("TITLE.PNG"), 0x10, f.width());
             i.put(f.dataOffset("TITLE.PNG"), f.recordSize(), f.width());
         }},
        {"stored member past the end of the file", O::NoMember, "TITLE.PNG",
         [](Image& i, const Fields& f) {
             // The member starts after the header, so a size equal to the whole file must run past
             // the end.
             i.put(f.dataSize("TITLE.PNG"), i.plain.size(), f.width());
         }},
        {"stored member starting past the end of the file", O::NoMember, "TITLE.PNG",
         [](Image& i, const Fields& f) {
             i.put(f.dataOffset("TITLE.PNG"), i.plain.size(), f.width());
         }},
        {"stored member offset plus size wraps", O::NoMember, "TITLE.PNG",
         [&](Image& i, const Fields& f) {
             i.put(f.dataOffset("TITLE.PNG"), all(f.width()) - 2, f.width());
         }},
        {"packed block shorter than its head", O::NoMember, "PACKED.BIN",
         [](Image& i, const Fields& f) { i.put(f.packedSize("PACKED.BIN"), 8, f.width()); }},
        {"packed block past the end of the file", O::NoMember, "PACKED.BIN",
         [](Image& i, const Fields& f) {
             i.put(f.packedSize("PACKED.BIN"), i.plain.size(), f.width());
         }},
        {"packed member larger than its block can unpack", O::NoMember, "PACKED.BIN",
         [](Image& i, const Fields& f) { i.put(f.dataSize("PACKED.BIN"), 0xFFFFFFF0, f.width()); }},
        {"packed member size not the block's", O::NoMember, "PACKED.BIN",
         [](Image& i, const Fields& f) {
             // The entry says 30 bytes while the block's own head still says 31.
             i.put(f.dataSize("PACKED.BIN"), packedContent.size() - 1, f.width());
         }},
        {"packed block total past its size", O::NoMember, "PACKED.BIN",
         [](Image& i, const Fields&) {
             // The block's total size is the second 4-byte number of its head. It is set to one
             // more than the packed size in the entry, so the block claims a byte that is not its
             // own.
             const std::size_t block = i.dataAt.at("PACKED.BIN");
             i.put(block + 4, literalBlock(packedContent).size() + 1, 4);
         }},
        {"packed body reaching before the start", O::NoMember, "PACKED.BIN",
         [](Image& i, const Fields&) {
             // The body follows the 9-byte head. At its first byte nothing has been unpacked yet,
             // so a token that copies earlier output has nothing to copy from.
             const std::size_t body = i.dataAt.at("PACKED.BIN") + 9;
             i.put(body, 0x0500FE, 3);
         }},
    };
}

// Puts a loose file beside each member, with contents unlike the member's, so the text read tells
// whether the archive or the folder answered.
class Malformed : public InTempDirectory {
  protected:
    void SetUp() override {
        InTempDirectory::SetUp();
        writeFile(temp / "image/title.png", "loose title");
        writeFile(temp / "image/packed.bin", "loose packed");
        writeFile(temp / "image/sub/x.bin", "loose x");
    }

    // The member opened through the file layer; the loose files have lower-case names.
    std::string opened(std::string member) {
        // Lower-casing lets one name serve both sources: the loose file is found by it exactly,
        // and the archive must match it to an upper-case member.
        std::transform(member.begin(), member.end(), member.begin(),
                       [](char c) { return static_cast<char>(std::tolower(c)); });
        const std::unique_ptr<archive::File> file = archive::openFile("image/" + member);
        if (!file) {
            return "<none>";
        }
        return readAll(*file);
    }
};

TEST_F(Malformed, SpoiledFieldsGiveNoArchiveOrNoMemberAndTheLooseFile) {
    // For each member, the text stored in the archive and then the text of the loose file.
    const std::map<std::string, std::pair<std::string, std::string>> contents = {
        {"TITLE.PNG", {"stored title", "loose title"}},
        {"PACKED.BIN", {packedContent, "loose packed"}},
        {"SUB/X.BIN", {"x in sub", "loose x"}},
    };
    const std::string archivePath = temp / "image.data";
    for (const std::uint16_t version : {std::uint16_t{2}, std::uint16_t{6}}) {
        for (const Case& c : cases()) {
            SCOPED_TRACE(std::string(c.what) + ", version " + std::to_string(version));
            // Built anew for each case, so no damage carries over from the one before.
            Image image = buildImage(baseTree(), {version});
            c.spoil(image, Fields{image});
            writeFile(archivePath, image.keyed(archive::deriveKeyBytes("secret")));
            // Each case writes to the same path, so an archive still held from the case before
            // must not answer for this one. The earlier context and files ended with their loop
            // pass, which leaves that archive unused here.
            archive::closeUnusedArchives();

            const archive::ArchivePtr context = archive::loadArchiveTables(archivePath, "secret");
            EXPECT_EQ(!context, c.outcome == Outcome::NoArchive);
            for (const auto& [member, content] : contents) {
                const bool lost = c.outcome == Outcome::NoArchive || member == c.member;
                EXPECT_EQ(opened(member), lost ? content.second : content.first) << member;
                // A lost member still has its entry, since the damage shows only when its bytes
                // are read. Where openFile falls back to the loose file, readMember gives nothing.
                if (context) {
                    const auto entry = archive::findFileEntry(*context, member);
                    ASSERT_TRUE(entry) << member;
                    EXPECT_EQ(asText(archive::readMember(*context, *entry)),
                              lost ? "<none>" : content.first)
                        << member;
                }
            }
        }
    }
}

TEST_F(Malformed, EveryTruncationReadsRightOrNotAtAll) {
    // The archive opens while its header, its table block and the start of its data area
    // lie inside the file; a member reads whole while its stored bytes do, else not at all.
    for (const std::uint16_t version : {std::uint16_t{0}, std::uint16_t{4}, std::uint16_t{6}}) {
        // With the tables last, a cut that reaches a member's bytes has already cut the table
        // block. Only with the tables first can an archive open with members missing.
        for (const bool tablesFirst : {false, true}) {
            const Image image = buildImage(baseTree(), {version, 932, 5, tablesFirst});
            const std::vector<std::uint8_t> whole = image.keyed(archive::deriveKeyBytes("secret"));
            const std::string path = temp / "cut.data";
            writeFile(path, whole);
            // The test comes before the decrement, so lengths run from one byte short of the whole
            // file down to 0. Each pass shortens the same file by a byte, so it need not be
            // written again.
            for (std::size_t length = whole.size(); length-- > 0;) {
                SCOPED_TRACE("version " + std::to_string(version) +
                             (tablesFirst ? ", tables first" : ", data first") + ", cut to " +
                             std::to_string(length));
                std::filesystem::resize_file(path, length);
                const archive::ArchivePtr context = archive::loadArchiveTables(path, "secret");
                const bool opens = length >= image.headerSize && length >= image.dataStart &&
                                   length >= image.tableBlockStart + image.tableBlockSize;
                EXPECT_EQ(context != nullptr, opens);
                if (!context) {
                    continue;
                }
                for (const auto& [member, content] :
                     {std::pair<std::string, std::string>{"TITLE.PNG", "stored title"},
                      {"PACKED.BIN", packedContent},
                      {"SUB/X.BIN", "x in sub"}}) {
                    const auto entry = archive::findFileEntry(*context, member);
                    ASSERT_TRUE(entry) << member;
                    // The last stored byte must be inside: a 12-byte member at 100 needs a length
                    // of 112, and at 111 it must not read at all, not even in part.
                    const bool inFile =
                        length >= image.dataAt.at(member) + image.storedSize.at(member);
                    EXPECT_EQ(asText(archive::readMember(*context, *entry)),
                              inFile ? content : "<none>")
                        << member;
                }
            }
        }
    }
}

// What the literal block of content (escape byte 0xFE) unpacks to with its byte k XORed
// with 0xA5: no member for a head byte (the sizes or the escape byte no longer agree), the
// content with that byte flipped for a plain literal, and nothing exact (std::nullopt) for
// a byte of a doubled escape, which then starts some other token.
std::optional<std::string> unpackedWithFlip(const std::string& content, std::size_t k) {
    if (k < archive::PackedHeadSize) {
        return "<none>";
    }
    // Walks the content while tracking where each byte's code ends in the block. Plain bytes take
    // one and 0xFE two, so content byte 21, the first 0xFE, lies at 30 and 31, the second at 32
    // and 33, and the space after them at 34. The whole block is 9 + 33 = 42 bytes.
    std::size_t end = archive::PackedHeadSize;
    for (std::size_t i = 0; i < content.size(); ++i) {
        // The cast is needed where char is signed, as 0xFE would otherwise compare as -2.
        const bool escape = static_cast<std::uint8_t>(content[i]) == 0xFE;
        end += escape ? 2 : 1;
        if (k < end) {
            // A plain byte can also turn into the escape byte: '[' is 0x5B, and 0x5B XOR 0xA5 is
            // 0xFE. It would then start a token, so no exact result can be named.
            if (escape || static_cast<std::uint8_t>(content[i] ^ 0xA5) == 0xFE) {
                return std::nullopt;
            }
            std::string flipped = content;
            flipped[i] = static_cast<char>(flipped[i] ^ 0xA5);
            return flipped;
        }
    }
    ADD_FAILURE() << "byte " << k << " is past the block";
    return std::nullopt;
}

TEST_F(Malformed, FlippedBytesSpoilOnlyWhatHoldsThem) {
    // A flipped byte in the header or the table block may spoil anything, but is read
    // safely; one in a member's stored bytes spoils that member alone (a stored member in
    // exactly that byte); one in the gap after the header spoils nothing.
    struct Member {
        std::string path;
        std::string content;
    };
    const Member members[] = {
        {"TITLE.PNG", "stored title"}, {"PACKED.BIN", packedContent}, {"SUB/X.BIN", "x in sub"}};
    for (const std::uint16_t version : {std::uint16_t{1}, std::uint16_t{5}, std::uint16_t{6}}) {
        const Image image = buildImage(baseTree(), {version});
        for (std::size_t at = 0; at < image.plain.size(); ++at) {
            SCOPED_TRACE("version " + std::to_string(version) + ", byte " + std::to_string(at));
            // A fresh copy keeps the damage to a single byte, and the untouched image still gives
            // the offsets to compare with.
            Image flipped = image;
            flipped.plain[at] = static_cast<char>(flipped.plain[at] ^ 0xA5);
            const std::string path = temp / "flipped.data";
            writeFile(path, flipped.keyed(archive::deriveKeyBytes("secret")));
            const archive::ArchivePtr context = archive::loadArchiveTables(path, "secret");
            // The header and the table block need not be adjacent, so they are tested as two
            // ranges.
            const bool inTables =
                at < image.headerSize ||
                (at >= image.tableBlockStart && at < image.tableBlockStart + image.tableBlockSize);
            if (inTables) {
                // No result is checked here, as the tables may now say something else that still
                // holds together. Each listed entry is read and looked up so that every path
                // through the damaged tables is run.
                if (context) {
                    for (const archive::ListedEntry& listed : archive::listEntries(*context)) {
                        archive::readMember(*context, listed.entry);
                        archive::findFileEntry(*context, listed.path);
                    }
                }
                continue;
            }
            ASSERT_TRUE(context);
            for (const Member& member : members) {
                const auto entry = archive::findFileEntry(*context, member.path);
                ASSERT_TRUE(entry) << member.path;
                const std::string read = asText(archive::readMember(*context, *entry));
                const std::size_t start = image.dataAt.at(member.path);
                // Covers bytes of the other members as well as those belonging to none; this
                // member must read unchanged.
                if (at < start || at >= start + image.storedSize.at(member.path)) {
                    EXPECT_EQ(read, member.content) << member.path;
                } else if (member.path != "PACKED.BIN" || version < 2) {
                    // Below version 2 PACKED.BIN lies in the archive as plain bytes, so a flip
                    // shows at the same place in what is read.
                    std::string expected = member.content;
                    expected[at - start] = static_cast<char>(expected[at - start] ^ 0xA5);
                    EXPECT_EQ(read, expected) << member.path;
                } else if (const auto expected = unpackedWithFlip(member.content, at - start)) {
                    EXPECT_EQ(read, *expected) << member.path;
                } else {
                    // Some other token begins here, for instance at block byte 30. Failing to read
                    // and reading other text both pass; only the original content would be wrong.
                    EXPECT_NE(read, member.content) << member.path;
                }
            }
        }
    }
}

TEST_F(Malformed, DirectoriesClaimingMoreEntriesThanTheBlockHoldsAreNoArchive) {
    // A directory whose entries are its parent's files: every record and name is in bounds,
    // but directories sharing entries could make a small table block cost a long walk.
    std::vector<Node> root;
    // Twenty files and then SUB, so SUB's own entry comes right after the ones it is made to
    // share.
    for (int i = 0; i < 20; ++i) {
        // Appended: on "F" + string g++ 12 at -O3 warns falsely (-Wrestrict).
        root.push_back(file(std::string("F").append(std::to_string(i)), "f"));
    }
    root.push_back(dir("SUB", {file("X", "x")}));
    for (const std::uint16_t version : {std::uint16_t{2}, std::uint16_t{6}}) {
        Image image = buildImage(root, {version});
        const std::string path = temp / "shared.data";
        writeFile(path, image.keyed(archive::deriveKeyBytes("secret")));
        // The undamaged archive must load, so that the refusal below can only come from the two
        // fields changed.
        ASSERT_TRUE(archive::loadArchiveTables(path, "secret"));
        const Fields fields{image};
        // SUB takes the root's first 20 entries and stops short of its own, so no directory holds
        // itself. The root's 21 and SUB's 20 make 41 claimed entries where the table holds 22.
        image.put(fields.firstEntry("SUB"), 0, fields.width());
        image.put(fields.entryCount("SUB"), 20, fields.width());
        writeFile(path, image.keyed(archive::deriveKeyBytes("secret")));
        EXPECT_FALSE(archive::loadArchiveTables(path, "secret")) << "version " << version;
    }
}

TEST_F(Malformed, DeepTreesLoadWithinThePathLimitAndNotBeyond) {
    // A chain of directories down to the file LEAF whose path, counted as the reader counts
    // it (each element's name and one separator), is `length` bytes: 4-character names, the
    // top one longer to make up the rest.
    const auto chain = [](std::size_t length) {
        Node node = file("LEAF", "deep leaf");
        // "LEAF" and one separator.
        std::size_t used = 5;
        // Each level takes 5 bytes, and the loop stops with 5 to 9 left for the top directory and
        // its separator. For 8192, 1636 levels leave 7, so the top name is 6 characters; for 8193
        // the levels are the same and the name is 7. The two trees thus differ in path length but
        // not in depth.
        for (int level = 0; length - used > 9; ++level) {
            char name[8];
            // The remainder keeps names at 4 characters. They repeat after 1000 levels, but never
            // within one directory.
            std::snprintf(name, sizeof name, "D%03d", level % 1000);
            // Filled by push_back because a braced list would copy its node, and with it the whole
            // chain below, at every level.
            std::vector<Node> children;
            children.push_back(std::move(node));
            node = dir(name, std::move(children));
            used += 5;
        }
        std::vector<Node> children;
        children.push_back(std::move(node));
        return std::vector<Node>{dir(std::string(length - used - 1, 'T'), std::move(children))};
    };
    const std::string path = temp / "deep.data";
    writeFile(path, buildImage(chain(8192), {6}).keyed(archive::deriveKeyBytes("secret")));
    const archive::ArchivePtr context = archive::loadArchiveTables(path, "secret");
    ASSERT_TRUE(context);
    const std::vector<archive::ListedEntry> listed = archive::listEntries(*context);
    ASSERT_FALSE(listed.empty());
    const std::string& leafPath = listed.back().path;
    // The limit counts a separator for each element, the listing only those between elements,
    // hence one less than 8192.
    EXPECT_EQ(leafPath.size(), 8191u) << "listed without a leading separator";
    EXPECT_EQ(leafPath.substr(leafPath.size() - 5), "/LEAF");
    const auto leaf = archive::findFileEntry(*context, leafPath);
    ASSERT_TRUE(leaf);
    EXPECT_EQ(asText(archive::readMember(*context, *leaf)), "deep leaf");

    // One byte over the limit refuses the whole archive, not just the file that lies too deep.
    writeFile(path, buildImage(chain(8193), {6}).keyed(archive::deriveKeyBytes("secret")));
    EXPECT_FALSE(archive::loadArchiveTables(path, "secret"));
}

} // namespace
