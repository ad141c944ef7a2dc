// Package archives: the central directory and its checks, and extraction.
// Sizes and checksums always come from the central directory, so entries
// written with a trailing data descriptor work. ZIP64 fields are not read.
#include "modding/mods_zip.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <unistd.h>

#include "modding/mods_inflate.h"
#include "modding/mods_install.h"
#include "modding/mods_toml.h"
#include "runtime/common/hashes.h"
#include "runtime/common/os.h"

namespace {

constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr size_t kEndSize = 22;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;
constexpr size_t kMaxNameLength = 512;
// Host systems whose external attributes carry a Unix mode: Unix, OS X.
constexpr uint8_t kHostUnix = 3;
constexpr uint8_t kHostDarwin = 19;

uint16_t le16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

// Names go into messages with their control bytes made visible.
std::string display_name(const std::string& name) {
    std::string shown;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            shown += hex;
        } else {
            shown += (char)c;
        }
    }
    return shown;
}

bool fail(std::string* error, const std::string& message) {
    mods_set_error(error, message);
    return false;
}

// The name without a folder entry's trailing slash.
std::string checked_name(const ModZipEntry& entry) {
    std::string name = entry.name;
    if (entry.is_directory && !name.empty()) name.pop_back();
    return name;
}

std::vector<std::string> split_elements(const std::string& name) {
    std::vector<std::string> elements;
    size_t start = 0;
    for (;;) {
        size_t slash = name.find('/', start);
        elements.push_back(name.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) return elements;
        start = slash + 1;
    }
}

bool write_entry_file(const std::filesystem::path& path, const uint8_t* data, size_t size) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = true;
    while (ok && size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) {
            data += n;
            size -= (size_t)n;
        }
    }
    return close(fd) == 0 && ok;
}

bool read_central_entry(const std::vector<uint8_t>& archive, uint64_t* pos, ModZipEntry* entry,
                        std::string* error) {
    uint64_t size = archive.size();
    if (*pos + kCentralSize > size || le32(&archive[*pos]) != kCentralSignature) {
        return fail(error, "ZIP entry record is invalid");
    }
    const uint8_t* h = &archive[*pos];
    uint16_t flags = le16(h + 8);
    uint16_t name_length = le16(h + 28);
    uint64_t record_end = *pos + kCentralSize + name_length + le16(h + 30) + le16(h + 32);
    // The refusals below name the entry when its name lies inside the archive.
    std::string shown;
    if (*pos + kCentralSize + name_length <= size) {
        shown = ": " + display_name(std::string((const char*)h + kCentralSize, name_length));
    }
    if (flags & 1) return fail(error, "encrypted ZIP entries are not supported" + shown);
    entry->method = le16(h + 10);
    if (entry->method != 0 && entry->method != 8) {
        return fail(error, "ZIP compression method is not supported" + shown);
    }
    entry->crc32 = le32(h + 16);
    entry->compressed_size = le32(h + 20);
    entry->uncompressed_size = le32(h + 24);
    entry->local_header_offset = le32(h + 42);
    if (entry->compressed_size == 0xFFFFFFFF || entry->uncompressed_size == 0xFFFFFFFF ||
        entry->local_header_offset == 0xFFFFFFFF) {
        return fail(error, "ZIP64 archives are not supported" + shown);
    }
    if (record_end > size) return fail(error, "ZIP entry name is truncated");
    entry->name.assign((const char*)h + kCentralSize, name_length);
    // Archivers on Windows may write the folder divider as a backslash.
    for (char& c : entry->name) {
        if (c == '\\') c = '/';
    }
    entry->is_directory = !entry->name.empty() && entry->name.back() == '/';
    std::string path = mods_zip_safe_path(checked_name(*entry));
    if (path.empty()) return fail(error, "unsafe ZIP path: " + display_name(entry->name));
    // From here on the entry is its normal path: what is checked for
    // duplicates and the manifest is what is written.
    entry->name = entry->is_directory ? path + "/" : path;
    uint8_t host = h[5];
    uint32_t mode = le32(h + 38) >> 16;
    if ((host == kHostUnix || host == kHostDarwin) && (mode & 0xF000) == 0xA000) {
        return fail(error, "ZIP entry is a symbolic link: " + display_name(entry->name));
    }
    *pos = record_end;
    return true;
}

// The bytes of one file entry, checked against its sizes and CRC-32.
// Stored data is left in the archive (`*data` points into it).
bool read_entry_data(const std::vector<uint8_t>& archive, const ModZipEntry& entry,
                     std::vector<uint8_t>* inflated, const uint8_t** data, std::string* error) {
    uint64_t size = archive.size();
    uint64_t offset = entry.local_header_offset;
    std::string shown = display_name(entry.name);
    if (offset + kLocalSize > size || le32(&archive[offset]) != kLocalSignature) {
        return fail(error, "ZIP local entry is invalid: " + shown);
    }
    uint64_t start = offset + kLocalSize + le16(&archive[offset + 26]) + le16(&archive[offset + 28]);
    if (start + entry.compressed_size > size) return fail(error, "ZIP entry payload is invalid: " + shown);
    const uint8_t* payload = archive.data() + start;
    if (entry.method == 8) {
        if (!mods_inflate(payload, entry.compressed_size, entry.uncompressed_size, inflated)) {
            return fail(error, "cannot inflate ZIP entry: " + shown);
        }
        payload = inflated->data();
    } else if (entry.compressed_size != entry.uncompressed_size) {
        return fail(error, "stored ZIP entry has inconsistent size: " + shown);
    }
    if (crc32_compute(payload, entry.uncompressed_size) != entry.crc32) {
        return fail(error, "ZIP entry checksum failed: " + shown);
    }
    *data = payload;
    return true;
}

}  // namespace

std::string mods_zip_safe_path(const std::string& name) {
    if (name.empty() || name.size() > kMaxNameLength) return "";
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F || c == '\\') return "";
    }
    bool letter = (name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z');
    if (name.size() >= 2 && letter && name[1] == ':') return "";
    // A leading slash shows as an empty first element. ".." takes back the
    // element before it; one with nothing before it climbs out.
    std::vector<std::string> kept;
    for (const std::string& element : split_elements(name)) {
        if (element.empty()) return "";
        if (element == ".") continue;
        if (element != "..") {
            kept.push_back(element);
        } else if (kept.empty()) {
            return "";
        } else {
            kept.pop_back();
        }
    }
    std::string path;
    for (const std::string& element : kept) path += (path.empty() ? "" : "/") + element;
    return path;
}

bool mods_zip_read_directory(const std::vector<uint8_t>& archive, std::vector<ModZipEntry>* entries,
                             std::string* error) {
    entries->clear();
    uint64_t size = archive.size();
    if (size < kEndSize) return fail(error, "not a ZIP archive");
    // The end record sits before a comment of at most 65,535 bytes.
    uint64_t stop = size >= kEndSize + 0xFFFF ? size - kEndSize - 0xFFFF : 0;
    uint64_t end = size - kEndSize;
    while (le32(&archive[end]) != kEndSignature) {
        if (end == stop) return fail(error, "ZIP end record is missing");
        --end;
    }
    const uint8_t* e = &archive[end];
    uint32_t count = le16(e + 10);
    uint32_t directory_size = le32(e + 12);
    uint32_t directory_offset = le32(e + 16);
    if (count == 0xFFFF || directory_size == 0xFFFFFFFF || directory_offset == 0xFFFFFFFF) {
        return fail(error, "ZIP64 archives are not supported");
    }
    if (count > kModsZipMaxEntries) {
        return fail(error, "ZIP archive has " + std::to_string(count) + " entries; at most " +
                               std::to_string(kModsZipMaxEntries) + " are taken");
    }
    if ((uint64_t)directory_offset + directory_size > size) return fail(error, "ZIP central directory is invalid");
    std::set<std::string> names;
    uint64_t total = 0;
    uint64_t pos = directory_offset;
    for (uint32_t i = 0; i < count; ++i) {
        ModZipEntry entry;
        if (!read_central_entry(archive, &pos, &entry, error)) {
            entries->clear();
            return false;
        }
        // A file and a folder of one name would land on one path.
        if (!names.insert(checked_name(entry)).second) {
            entries->clear();
            return fail(error, "duplicate ZIP entry: " + display_name(entry.name));
        }
        total += entry.uncompressed_size;
        if (total > kModsArchiveLimit) {
            entries->clear();
            return fail(error, "expanded archive exceeds the size limit");
        }
        entries->push_back(std::move(entry));
    }
    return true;
}

bool mods_zip_extract(const std::vector<uint8_t>& archive, const std::vector<ModZipEntry>& entries,
                      const std::filesystem::path& staging, std::string* error) {
    if (!os_make_directories(staging.c_str())) {
        return fail(error, "cannot create staging directory: " + mods_errno_text());
    }
    std::vector<uint8_t> inflated;
    for (const ModZipEntry& entry : entries) {
        std::string name = checked_name(entry);
        std::string shown = display_name(entry.name);
        // Only a normal path is written: no "." or ".." element reaches the disk.
        if (name.empty() || mods_zip_safe_path(name) != name) return fail(error, "unsafe ZIP path: " + shown);
        // The path is made of the checked elements, never of the raw name.
        std::filesystem::path target = staging;
        for (const std::string& element : split_elements(name)) target /= element;
        if (entry.is_directory) {
            if (!os_make_directories(target.c_str())) {
                return fail(error, "cannot create archive directory: " + shown + ": " + mods_errno_text());
            }
            continue;
        }
        const uint8_t* data = nullptr;
        if (!read_entry_data(archive, entry, &inflated, &data, error)) return false;
        if (!os_make_directories(target.parent_path().c_str())) {
            return fail(error,
                        "cannot create archive parent directory: " + shown + ": " + mods_errno_text());
        }
        if (!write_entry_file(target, data, entry.uncompressed_size)) {
            return fail(error, "cannot extract archive entry: " + shown);
        }
        mods_install_step();
    }
    return true;
}
