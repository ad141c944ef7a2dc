// Installing the toolchain pack: downloads from a loopback server only with
// an address and a digest configured, the digest checked before anything
// is unpacked, local archives, updates that keep the old pack on failure,
// and the release check.
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "launcher/codegen.h"
#include "tests/launcher/codegen_fixture.h"
#include "tests/support/child_process.h"

namespace {

using Bodies = std::map<std::string, std::string>;

// An HTTP/1.0 server on 127.0.0.1 answering GET with fixed bodies by path.
class LoopbackServer {
public:
    // The zeroed port in addr makes the kernel pick a free one, and getsockname reads it back for
    // url(). The socket already listens before the thread starts, so a client may connect as soon
    // as the constructor returns: the connection waits in the backlog until serve() accepts it.
    explicit LoopbackServer(std::map<std::string, std::string> bodies) : bodies_(std::move(bodies)) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        listen(fd_, 8);
        thread_ = std::thread([this] { serve(); });
    }
    // On Linux shutdown() makes a blocked accept() return with an error, which ends serve(). The
    // join must come before the members go, because the thread reads bodies_ and the counters.
    ~LoopbackServer() {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int requests() const { return requests_; }

private:
    void serve() {
        while (!stop_) {
            int client = accept(fd_, nullptr, nullptr);
            if (client < 0) return;
            std::string request;
            char buf[1024];
            // The request may arrive in several pieces, so reading goes on to the blank line that
            // ends the headers. A client that hangs up early ends the loop too.
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = read(client, buf, sizeof buf);
                if (n <= 0) break;
                request.append(buf, (size_t)n);
            }
            // Counted before the reply is written, so a client that has its answer is already in
            // the count when a test reads requests().
            ++requests_;
            // The path lies between the first two spaces: in "GET /a HTTP/1.0" start is 4, the
            // next space is at 6, and substr(4, 2) gives "/a".
            size_t start = request.find(' ') + 1;
            std::string path = request.substr(start, request.find(' ', start) - start);
            auto it = bodies_.find(path);
            std::string reply = it == bodies_.end()
                                    ? std::string("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n")
                                    : "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(it->second.size()) +
                                          "\r\n\r\n" + it->second;
            // write() may take only part of a large reply, so the rest is sent from where it
            // stopped.
            for (size_t sent = 0; sent < reply.size();) {
                ssize_t n = write(client, reply.data() + sent, reply.size() - sent);
                if (n <= 0) break;
                sent += (size_t)n;
            }
            // One request per connection: the next one needs a new accept(), so requests() also
            // counts connections served.
            close(client);
        }
    }
    std::map<std::string, std::string> bodies_;
    int fd_ = -1;
    int port_ = 0;
    // Both atomics are shared between the test's thread and the server's thread.
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

// A port nobody listens on: bound and closed again.
int closed_port() {
    // The kernel picks a free port and listen() is never called. Once the socket is closed, a
    // connection to that port is refused at once instead of waiting for a timeout.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

// The last part of this path is also the name the tests look for in the cache's dl folder.
const char kDownloadPath[] = "/releases/latest/download/cmake-clang-v1-linux-x64.zip";

// A minimal pack: the two tools and a manifest with the version. The manifest has a space after
// the colon, which the update test relies on to compare the installed file exactly.
std::string pack_zip(const std::string& version) {
    return make_zip({{"bin/", ""},
                     {"bin/cmake", "#!/bin/sh\nexit 0\n"},
                     {"bin/clang", "#!/bin/sh\nexit 0\n"},
                     {"quillet-toolchain.json", "{\"version\": \"" + version + "\"}"}});
}

// Collects the progress calls in order. The callback is a plain function pointer, so the log
// itself travels through user, and a null text is stored as an empty string.
struct ProgressLog {
    std::vector<std::pair<float, std::string>> steps;
    static void record(void* user, float fraction, const char* text) {
        static_cast<ProgressLog*>(user)->steps.push_back({fraction, text ? text : ""});
    }
};

class CodegenFetch : public CodegenEnvTest {
protected:
    // The base class must run first: it clears these variables and resets PATH, which would undo
    // the values set here. Its TearDown puts the old ones back.
    void SetUp() override {
        CodegenEnvTest::SetUp();
        setenv("QUILLET_TOOLCHAIN_CACHE", temp.file("cache").c_str(), 1);
        // No cmake anywhere: only a pack makes the tools usable; curl stays.
        os_make_directories(temp.file("curl-only").c_str());
        // PATH will hold this one folder, so curl is linked into it. Adding /usr/bin itself could
        // bring in a system cmake, and the tools would then count as usable without a pack.
        ASSERT_EQ(symlink("/usr/bin/curl", temp.file("curl-only/curl").c_str()), 0);
        setenv("PATH", temp.file("curl-only").c_str(), 1);
        // A full path, since the narrowed PATH no longer leads to python3.
        setenv("PYTHON", "/usr/bin/python3", 1);
    }
    // An empty part gives the cache folder itself, with a slash at its end.
    std::string cache(const char* part) const { return temp.file("cache") + "/" + part; }
    // What the cache holds, by name.
    std::vector<std::string> cache_folders() const {
        std::vector<std::string> names;
        os_list_directory(cache("").c_str(), &names);
        // A directory listing has no fixed order; sorting lets tests compare against a literal
        // list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Mode 1 downloads only when no usable tools are there: the first call makes the one request, the
// second returns 1 without another.
TEST_F(CodegenFetch, DownloadWithTheRightDigestInstallsThePack) {
    std::string zip = pack_zip("1.0");
    LoopbackServer server(Bodies{{kDownloadPath, zip}});
    std::string url = server.url(kDownloadPath);
    std::string digest = sha256_hex(zip);
    CodegenReleaseEndpoints endpoints = {url.c_str(), digest.c_str(), nullptr};
    codegen_set_release_endpoints(&endpoints);
    ProgressLog progress;
    char message[512] = "";
    ASSERT_EQ(codegen_ensure_toolchain(1, nullptr, message, sizeof message, ProgressLog::record, &progress), 1)
        << message;
    EXPECT_TRUE(os_is_regular_file(cache("latest/bin/cmake").c_str()));
    // make_zip records no Unix permissions, so the execute bit has to come from the installation.
    EXPECT_EQ(access(cache("latest/bin/cmake").c_str(), X_OK), 0);
    // The downloaded archive is gone once the pack is installed.
    EXPECT_FALSE(os_file_exists(cache("dl/cmake-clang-v1-linux-x64.zip").c_str()));
    EXPECT_EQ(std::string(g_codegen_cmake_path), cache("latest/bin/cmake"));
    ASSERT_FALSE(progress.steps.empty());
    EXPECT_FLOAT_EQ(progress.steps.back().first, 1.0f);
    EXPECT_EQ(progress.steps.back().second, "Toolchain ready");
    // Usable tools need no second request.
    EXPECT_EQ(codegen_ensure_toolchain(1, nullptr, message, sizeof message, nullptr, nullptr), 1);
    EXPECT_EQ(server.requests(), 1);
}

TEST_F(CodegenFetch, WrongDigestIsRefusedAndTheArchiveDeleted) {
    LoopbackServer server(Bodies{{kDownloadPath, pack_zip("1.0")}});
    std::string url = server.url(kDownloadPath);
    // As long as a real SHA-256 in hex, so the refusal comes from the comparison and not from the
    // length, as the message confirms.
    std::string digest(64, '0');
    CodegenReleaseEndpoints endpoints = {url.c_str(), digest.c_str(), nullptr};
    codegen_set_release_endpoints(&endpoints);
    char message[512] = "";
    EXPECT_EQ(codegen_ensure_toolchain(1, nullptr, message, sizeof message, nullptr, nullptr), 0);
    EXPECT_NE(std::string(message).find("digest mismatch"), std::string::npos) << message;
    EXPECT_EQ(server.requests(), 1);
    EXPECT_FALSE(os_file_exists(cache("dl/cmake-clang-v1-linux-x64.zip").c_str()));
    // A refused archive leaves no pack folder behind, not even an empty one.
    EXPECT_FALSE(os_file_exists(cache("latest").c_str()));
}

TEST_F(CodegenFetch, NothingConfiguredMeansNoRequest) {
    LoopbackServer server(Bodies{{kDownloadPath, pack_zip("1.0")}});
    std::string url = server.url(kDownloadPath);
    const std::string digest(64, 'a');
    // Each entry has just one half of the pair, with the other once null and once empty; both
    // forms count as not configured.
    const CodegenReleaseEndpoints half[] = {{url.c_str(), nullptr, nullptr}, {url.c_str(), "", nullptr},
                                            {nullptr, digest.c_str(), nullptr}, {"", digest.c_str(), nullptr}};
    for (const CodegenReleaseEndpoints& e : half) {
        codegen_set_release_endpoints(&e);
        for (int mode : {1, 2}) {
            char message[512] = "";
            EXPECT_EQ(codegen_ensure_toolchain(mode, nullptr, message, sizeof message, nullptr, nullptr), 0);
            EXPECT_STRNE(message, "");
        }
    }
    // The server lives through all eight calls, four configurations in two modes each, so one
    // request from any of them would show.
    EXPECT_EQ(server.requests(), 0);
}

TEST_F(CodegenFetch, ModeZeroNeverDownloadsAndSaysWhy) {
    LoopbackServer server(Bodies{{kDownloadPath, pack_zip("1.0")}});
    std::string url = server.url(kDownloadPath);
    // Taken from a second pack_zip call. make_zip writes zeros for the times, so equal input gives
    // equal bytes and the digest fits the served archive. With address and digest both in order,
    // only the mode can hold back the download.
    std::string digest = sha256_hex(pack_zip("1.0"));
    CodegenReleaseEndpoints endpoints = {url.c_str(), digest.c_str(), nullptr};
    codegen_set_release_endpoints(&endpoints);
    char message[512] = "";
    EXPECT_EQ(codegen_ensure_toolchain(0, nullptr, message, sizeof message, nullptr, nullptr), 0);
    // The whole text is compared: the advice comes first, then the tool search's own reason in
    // parentheses.
    EXPECT_STREQ(message,
                 "No portable toolchain found. Enable download, pick a cmake-clang-v1 zip, or set "
                 "QUILLET_TOOLCHAIN_DIR. (cmake was not found (no toolchain pack, none on PATH).)");
    EXPECT_EQ(server.requests(), 0);
}

TEST_F(CodegenFetch, RefusedConnectionGivesTheCurlMessage) {
    // curl exits with 7 when it cannot connect, and the message must pass that number on.
    std::string url = "http://127.0.0.1:" + std::to_string(closed_port()) + kDownloadPath;
    std::string digest(64, 'a');
    CodegenReleaseEndpoints endpoints = {url.c_str(), digest.c_str(), nullptr};
    codegen_set_release_endpoints(&endpoints);
    char message[512] = "";
    EXPECT_EQ(codegen_ensure_toolchain(1, nullptr, message, sizeof message, nullptr, nullptr), 0);
    EXPECT_NE(std::string(message).find("Toolchain download failed (curl exit 7)"), std::string::npos) << message;
}

TEST_F(CodegenFetch, UpdateWithACorruptArchiveKeepsTheOldPack) {
    std::string good = pack_zip("1.0");
    // Half the file loses the end record, which make_zip writes last and which a reader needs to
    // find the entries.
    std::string corrupt = good.substr(0, good.size() / 2);
    // A well-formed archive that is not a pack, as it has no bin/cmake.
    std::string no_pack = make_zip({{"readme.txt", "nothing here"}});
    // One entry climbs out of the target folder. bin/cmake is there as well, so the archive cannot
    // be turned down merely for lacking it.
    std::string unsafe = make_zip({{"../escaped", "x"}, {"bin/cmake", "#!/bin/sh\n"}});
    for (const std::string& bad : {corrupt, no_pack, unsafe}) {
        // Each round starts from an empty cache with an old pack of version 0.9, so nothing left
        // by the previous archive can count.
        os_remove_tree(cache("").c_str());
        make_pack(cache("latest"));
        write_text(cache("latest/quillet-toolchain.json"), R"({"version":"0.9"})");
        LoopbackServer server(Bodies{{kDownloadPath, bad}});
        std::string url = server.url(kDownloadPath);
        // The digest matches the bad archive, so the digest check passes and the failure has to
        // come from the later steps.
        std::string digest = sha256_hex(bad);
        CodegenReleaseEndpoints endpoints = {url.c_str(), digest.c_str(), nullptr};
        codegen_set_release_endpoints(&endpoints);
        char message[512] = "";
        // Mode 2 fetches even though a usable pack is installed, as the request count shows.
        EXPECT_EQ(codegen_ensure_toolchain(2, nullptr, message, sizeof message, nullptr, nullptr), 0);
        EXPECT_STRNE(message, "");
        EXPECT_EQ(server.requests(), 1);
        EXPECT_EQ(read_text(cache("latest/quillet-toolchain.json")), R"({"version":"0.9"})");
        EXPECT_TRUE(codegen_pack_has_cmake(cache("latest").c_str()));
        // Only the download folder and the old pack may remain; an unpack folder would show up as
        // a third name.
        EXPECT_EQ(cache_folders(), std::vector<std::string>({"dl", "latest"})) << "a work folder was left";
        // "../escaped" would land here if the archive were unpacked right into the cache, and in
        // the cache itself if it were unpacked one folder deeper. Both places are checked.
        EXPECT_FALSE(os_file_exists(temp.file("escaped").c_str()));
        EXPECT_FALSE(os_file_exists(cache("escaped").c_str()));
    }
}

TEST_F(CodegenFetch, UpdateReplacesTheOldPack) {
    make_pack(cache("latest"));
    write_text(cache("latest/quillet-toolchain.json"), R"({"version":"0.9"})");
    std::string zip = pack_zip("1.0");
    LoopbackServer server(Bodies{{kDownloadPath, zip}});
    std::string url = server.url(kDownloadPath);
    std::string digest = sha256_hex(zip);
    CodegenReleaseEndpoints endpoints = {url.c_str(), digest.c_str(), nullptr};
    codegen_set_release_endpoints(&endpoints);
    char message[512] = "";
    ASSERT_EQ(codegen_ensure_toolchain(2, nullptr, message, sizeof message, nullptr, nullptr), 1) << message;
    // The old manifest had version 0.9 and no space after the colon, so this text can only come
    // from the new archive.
    EXPECT_EQ(read_text(cache("latest/quillet-toolchain.json")), R"({"version": "1.0"})");
    EXPECT_EQ(cache_folders(), std::vector<std::string>({"dl", "latest"})) << "a work folder was left";
}

// An unpack cut short (its process ends at a file larger than it may
// write, as a run killed while it unpacks) leaves its work folder, holding
// a pack's bin/cmake; the search never takes it for the pack.
TEST_F(CodegenFetch, AnUnpackCutShortLeavesNoFolderTheSearchTakes) {
    // 1 MiB. share/large is twice that, so writing it must cross the limit, while the two small
    // scripts stay far below it.
    const size_t limit = 1 << 20;
    std::string archive = temp.file("pack.zip");
    // Written by the test's own process before any limit is set. The tools are listed ahead of the
    // large entry so that they can be in place when the unpack ends.
    write_text(archive, make_zip({{"bin/cmake", "#!/bin/sh\nexit 0\n"},
                                  {"bin/clang", "#!/bin/sh\nexit 0\n"},
                                  {"share/large", std::string(2 * limit, 'x')}}));
    // The two folders that installations use: latest for downloads, offline for a local archive.
    for (const char* dest : {"latest", "offline"}) {
        SCOPED_TRACE(dest);
        os_remove_tree(cache("").c_str());
        os_make_directories(cache("").c_str());
        ChildProcess unpack;
        // The limits and the fatal signal affect a whole process, so the unpack runs in a forked
        // child and the test's own process keeps its limits.
        ASSERT_TRUE(unpack.start_forked([&] {
            // A core limit of 0 keeps the killed child from leaving a core file.
            const rlimit no_core = {0, 0}, file_size = {limit, limit};
            setrlimit(RLIMIT_CORE, &no_core);
            // The default action ends the process. If the signal were ignored, the write would
            // merely fail with EFBIG and the unpacker could go on to clean up.
            signal(SIGXFSZ, SIG_DFL);
            if (setrlimit(RLIMIT_FSIZE, &file_size) != 0) return 1;
            char message[512] = "";
            codegen_extract_zip(archive.c_str(), cache(dest).c_str(), message, sizeof message);
            // Reached only if the unpack returned. Like the 1 above, it differs from the status
            // expected below, so neither can pass for a cut.
            return 2;
        }));
        // A death by signal is reported as 128 plus the signal's number: SIGXFSZ is 25 on x86-64
        // Linux, giving 153.
        ASSERT_EQ(unpack.wait(120), 128 + SIGXFSZ) << "the unpack was not cut short";
        std::vector<std::string> left;
        os_list_directory(cache("").c_str(), &left);
        ASSERT_EQ(left.size(), 1u) << "the unpack left no work folder, or more than one";
        // The work folder's name is taken from the listing, not assumed. It does hold bin/cmake,
        // so the search below must pass it over for some reason other than a missing tool.
        ASSERT_TRUE(codegen_pack_has_cmake(cache(left[0].c_str()).c_str())) << left[0];
        char out[kCodegenPackCapacity] = "";
        EXPECT_EQ(codegen_toolchain_dir(out, sizeof out), 0) << out;
        // Nor is it the pack once one is there.
        make_pack(cache("mine"));
        // The work folder is still there beside the new pack, and the search must pick the pack
        // out of the two.
        EXPECT_EQ(codegen_toolchain_dir(out, sizeof out), 1);
        EXPECT_EQ(std::string(out), cache("mine"));
    }
}

TEST_F(CodegenFetch, LocalArchiveNeedsTheConfiguredDigest) {
    std::string zip = pack_zip("1.0");
    std::string archive = temp.file("picked.zip");
    write_text(archive, zip);
    struct Case {
        const char* digest;
        int installed;
    };
    const std::string right = sha256_hex(zip);
    // The same digest in capital letters must be accepted, so the comparison has to ignore case.
    const std::string upper = [&] {
        std::string s = right;
        for (char& c : s) c = (char)toupper((unsigned char)c);
        return s;
    }();
    // With no digest, or one that is too short, the archive is not installed. The installing case
    // comes last.
    const Case cases[] = {{nullptr, 0}, {"0000", 0}, {upper.c_str(), 1}};
    for (const Case& c : cases) {
        // Clears the cache so that a pack from an earlier case cannot stand in for this one's
        // result.
        os_remove_tree(cache("").c_str());
        // No download address: for a local archive the digest alone is enough, even in mode 0.
        CodegenReleaseEndpoints endpoints = {nullptr, c.digest, nullptr};
        codegen_set_release_endpoints(&endpoints);
        char message[512] = "";
        EXPECT_EQ(codegen_ensure_toolchain(0, archive.c_str(), message, sizeof message, nullptr, nullptr),
                  c.installed)
            << message;
        EXPECT_EQ(codegen_pack_has_cmake(cache("offline").c_str()), c.installed == 1);
        // The player's own file is never deleted.
        EXPECT_TRUE(os_is_regular_file(archive.c_str()));
    }
    char message[512] = "";
    // Called directly, the unpacker reports a missing archive with its path.
    EXPECT_EQ(codegen_extract_zip(temp.file("none.zip").c_str(), cache("x").c_str(), message, sizeof message), 0);
    EXPECT_EQ(std::string(message), "Toolchain zip not found: " + temp.file("none.zip"));
}

TEST_F(CodegenFetch, ReleaseCheckComparesTheTagWithThePackVersion) {
    make_pack(cache("latest"));
    struct Case {
        const char* manifest;
        const char* release;
        int newer;
        const char* installed;
        const char* latest;
    };
    // Versions are compared part by part as numbers: 1.10 is newer than 1.9, though it sorts
    // before it as text. A missing part counts as zero, so 1.2 equals 1.2.0, and a leading v is
    // ignored in the comparison but kept in the outputs. If either side has no version, nothing is
    // newer; a manifest without one leaves both outputs empty.
    const Case cases[] = {
        {R"({"version":"v1.2"})", R"({"tag_name":"1.2.1"})", 1, "v1.2", "1.2.1"},
        {R"({"version": "1.10"})", R"({"tag_name" : "v1.9"})", 0, "1.10", "v1.9"},
        {R"({"version":"1.2"})", R"({"tag_name":"1.2.0"})", 0, "1.2", "1.2.0"},
        {R"({"version":"v1.2-rc1"})", R"({"tag_name":"v1.2-rc1"})", 0, "v1.2-rc1", "v1.2-rc1"},
        {R"({"name":"x"})", R"({"tag_name":"9"})", 0, "", ""},
        {R"({"version":"1"})", R"({"name":"9"})", 0, "1", ""},
    };
    for (const Case& c : cases) {
        write_text(cache("latest/quillet-toolchain.json"), c.manifest);
        LoopbackServer server(Bodies{{"/releases/latest", c.release}});
        std::string info = server.url("/releases/latest");
        CodegenReleaseEndpoints endpoints = {nullptr, nullptr, info.c_str()};
        codegen_set_release_endpoints(&endpoints);
        // Filled beforehand, so an expected empty string proves that the call wrote it.
        char installed[32] = "junk", latest[32] = "junk";
        EXPECT_EQ(codegen_check_update(installed, sizeof installed, latest, sizeof latest), c.newer) << c.manifest;
        EXPECT_STREQ(installed, c.installed);
        EXPECT_STREQ(latest, c.latest);
        // The fetched release information does not stay in the download folder.
        EXPECT_FALSE(os_file_exists(cache("dl/latest.json").c_str()));
    }
    // No release address configured: no request.
    LoopbackServer server(Bodies{{"/releases/latest", R"({"tag_name":"9"})"}});
    // Null clears the endpoints set by the last case. The server is ready to answer but its
    // address is never passed on, so the count must stay 0.
    codegen_set_release_endpoints(nullptr);
    char installed[32], latest[32];
    EXPECT_EQ(codegen_check_update(installed, sizeof installed, latest, sizeof latest), 0);
    EXPECT_EQ(server.requests(), 0);
}

}  // namespace
