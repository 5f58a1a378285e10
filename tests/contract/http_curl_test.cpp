// What only the real session can show: the bytes on the wire, answers that no well-meaning server gives,
// disks that are full, memory and descriptors.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "http_raw_server.h"
#include "http_world.h"
#include "platform/curl/curl_http_session.h"

namespace zunto::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::Pair;
using ::testing::SizeIs;

constexpr std::size_t mebibyte = std::size_t{1} << 20;

class CurlHttpSessionTest : public ::testing::Test {
 protected:
  static HttpRequest requestTo(const std::string& url, const std::string& method = "GET") {
    HttpRequest request;
    request.method = method;
    request.url = url;
    request.timeout = 60s;  // longer than any case waits
    return request;
  }

  /// The answer, or the failure, to a request that is sent and waited for.
  Outcome<HttpResponse> outcomeOf(const HttpRequest& request) {
    std::optional<Outcome<HttpResponse>> outcome;
    const auto transfer =
        session->send(request, [&](Outcome<HttpResponse> end) { outcome.emplace(std::move(end)); });
    runUntil([&] { return outcome.has_value(); });
    return outcome ? std::move(*outcome) : SystemError("nothing came back");
  }
  Outcome<HttpDownload> downloadOf(const HttpRequest& request, const std::filesystem::path& folder) {
    std::optional<Outcome<HttpDownload>> outcome;
    const auto transfer = session->download(
        request, folder, [&](Outcome<HttpDownload> end) { outcome.emplace(std::move(end)); });
    runUntil([&] { return outcome.has_value(); });
    return outcome ? std::move(*outcome) : SystemError("nothing came back");
  }

  /// What a server that sends `bytes` and closes makes of a request.
  Outcome<HttpResponse> outcomeOfBytes(const std::string& bytes) {
    RawServer server([&bytes](RawServer::Connection& connection) {
      connection.readRequest();
      connection.send(bytes);
    });
    return outcomeOf(requestTo(server.url("/")));
  }

  bool runUntil(const std::function<bool()>& isReached) {
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (!isReached() && std::chrono::steady_clock::now() < end) {
      clock.loop().runTurns();
      std::this_thread::sleep_for(1ms);
    }
    return isReached();
  }

  template <class Answer>
  static std::string failureOf(const Outcome<Answer>& outcome) {
    const auto* failure = std::get_if<SystemError>(&outcome);
    return failure ? failure->message() : "no failure";
  }

  CountingClock clock;
  std::optional<CurlHttpSession> session{std::in_place, clock};
};

void answerOnce(RawServer::Connection& connection) {
  connection.readRequest();
  connection.send(answerOf("{}"));
  connection.waitForClient();
}

// --- The bytes of a request ---

TEST_F(CurlHttpSessionTest, APostGoesOutByteForByteWithTheBlankOfAnEmptyToken) {
  RawServer server(answerOnce);
  HttpRequest request = requestTo(server.url("/probe"), "POST");
  request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer "}};
  request.body = R"({"rightsConfirmed":true})";

  EXPECT_EQ(failureOf(outcomeOf(request)), "no failure");

  EXPECT_THAT(server.requests(), ElementsAre("POST /probe HTTP/1.1\r\n"
                                             "Host: 127.0.0.1:" +
                                             std::to_string(server.port()) +
                                             "\r\n"
                                             "Accept: */*\r\n"
                                             "Content-Type: application/json\r\n"
                                             "Authorization: Bearer \r\n"
                                             "Content-Length: 24\r\n"
                                             "\r\n"
                                             R"({"rightsConfirmed":true})"));
}

TEST_F(CurlHttpSessionTest, AGetGoesOutByteForByteWithItsContentType) {
  RawServer server(answerOnce);
  HttpRequest request = requestTo(server.url("/jobs/1"));
  request.headers = {{"Content-Type", "application/json"}};

  EXPECT_EQ(failureOf(outcomeOf(request)), "no failure");

  EXPECT_THAT(server.requests(), ElementsAre("GET /jobs/1 HTTP/1.1\r\n"
                                             "Host: 127.0.0.1:" +
                                             std::to_string(server.port()) +
                                             "\r\n"
                                             "Accept: */*\r\n"
                                             "Content-Type: application/json\r\n"
                                             "\r\n"));
}

TEST_F(CurlHttpSessionTest, AnEmptyHeaderGoesOut) {
  RawServer server(answerOnce);
  HttpRequest request = requestTo(server.url("/"));
  request.headers = {{"X-Empty", ""}};
  outcomeOf(request);
  EXPECT_THAT(server.requests().at(0), HasSubstr("\r\nX-Empty:\r\n"));
}

TEST_F(CurlHttpSessionTest, APostWithoutABodySaysSo) {
  RawServer server(answerOnce);
  outcomeOf(requestTo(server.url("/"), "POST"));
  EXPECT_THAT(server.requests().at(0), HasSubstr("\r\nContent-Length: 0\r\n"));
  EXPECT_THAT(server.requests().at(0), Not(HasSubstr("Content-Type")));
}

TEST_F(CurlHttpSessionTest, ALargeBodyGoesOutWithoutAskingFirst) {
  RawServer server(answerOnce);
  HttpRequest request = requestTo(server.url("/probe"), "POST");
  request.body = std::string(2 * mebibyte, 'x');
  EXPECT_EQ(failureOf(outcomeOf(request)), "no failure");
  EXPECT_THAT(server.requests().at(0), Not(HasSubstr("Expect")));
  EXPECT_TRUE(server.requests().at(0).ends_with("\r\n\r\n" + *request.body));
}

TEST_F(CurlHttpSessionTest, ThePathGoesOutAsGivenButForWhatNoRequestLineHolds) {
  RawServer server(answerOnce);
  outcomeOf(requestTo(server.url("/jobs/../a b/%2e%c3%bc\u00fc")));
  EXPECT_THAT(server.requests().at(0),
              ::testing::StartsWith("GET /jobs/../a%20b/%2e%c3%bc%c3%bc HTTP/1.1\r\n"));
}

// --- What is never sent ---

TEST_F(CurlHttpSessionTest, OtherHostsAndProtocolsAreRefused) {
  RawServer server(answerOnce);
  const std::string port = ":" + std::to_string(server.port()) + "/";
  for (const std::string prefix : {"http://localhost", "http://127.0.0.2", "http://[::1]", "http://0.0.0.0",
                                   "https://127.0.0.1", "ftp://127.0.0.1", "http://me@127.0.0.1",
                                   "http://me:secret@127.0.0.1", "http://127.0.0.1@processor.example"}) {
    EXPECT_EQ(failureOf(outcomeOf(requestTo(prefix + port))),
              "The address of the request is not on this computer.")
        << prefix;
  }
  EXPECT_THAT(server.requests(), IsEmpty());
}

TEST_F(CurlHttpSessionTest, AddressesThatAreNoneAreRefused) {
  for (const std::string url : {"", "/jobs/1", "127.0.0.1/jobs/1", "http://", "http://127.0.0.1:99999/",
                                "http://127.0.0.1/a\r\nX-Injected: b"}) {
    EXPECT_EQ(failureOf(outcomeOf(requestTo(url))), "The address of the request is not valid.") << url;
  }
}

TEST_F(CurlHttpSessionTest, NothingCanBeSmuggledInWithAHeaderOrAMethod) {
  RawServer server(answerOnce);
  HttpRequest withValue = requestTo(server.url("/"));
  withValue.headers = {{"Authorization", "Bearer a\r\nX-Injected: b"}};
  EXPECT_EQ(failureOf(outcomeOf(withValue)), "The request has a header value that is not valid.");
  HttpRequest withName = requestTo(server.url("/"));
  withName.headers = {{"X-A: b\r\nX-Injected", "c"}};
  EXPECT_EQ(failureOf(outcomeOf(withName)), "The request has a method or a header name that is not valid.");
  EXPECT_EQ(failureOf(outcomeOf(requestTo(server.url("/"), "GET / HTTP/1.1\r\nX-Injected: b\r\n\r\nGET"))),
            "The request has a method or a header name that is not valid.");
  EXPECT_THAT(server.requests(), IsEmpty());
}

TEST_F(CurlHttpSessionTest, TheProxiesOfTheEnvironmentAreIgnored) {
  RawServer proxy(answerOnce);
  RawServer server(answerOnce);
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
    ::setenv(name, proxy.url("").c_str(), 1);
  }
  ::setenv("no_proxy", "", 1);
  session.emplace(clock);

  const std::string failure = failureOf(outcomeOf(requestTo(server.url("/"))));

  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy"})
    ::unsetenv(name);
  EXPECT_EQ(failure, "no failure");
  EXPECT_THAT(proxy.requests(), IsEmpty());
  EXPECT_THAT(server.requests(), SizeIs(1));
}

TEST_F(CurlHttpSessionTest, TheUsersPasswordFileIsIgnored) {
  const ScratchFolder home;
  std::ofstream(home.path() / ".netrc") << "machine 127.0.0.1 login me password secret\n";
  const char* const before = std::getenv("HOME");
  const std::string homeBefore = before ? before : "";
  ::setenv("HOME", home.path().c_str(), 1);
  RawServer server(answerOnce);
  outcomeOf(requestTo(server.url("/")));
  ::setenv("HOME", homeBefore.c_str(), 1);
  EXPECT_THAT(server.requests().at(0), Not(HasSubstr("Authorization")));
}

/// A server that keeps its first connection after an answer, and lets every later request go unanswered by
/// closing on it.
class ForgetfulServer {
 public:
  RawServer server{[this](RawServer::Connection& connection) {
    while (!connection.readRequest().empty()) {
      if (isSpent_.exchange(true)) return;
      connection.send(answerOf("{}", "200 OK", "Connection: keep-alive\r\n"));
    }
  }};

 private:
  std::atomic<bool> isSpent_ = false;
};

TEST_F(CurlHttpSessionTest, APostIsSentOnceWhenTheConnectionDiesUnderIt) {
  ForgetfulServer forgetful;
  HttpRequest request = requestTo(forgetful.server.url("/jobs"), "POST");
  request.body = "{}";
  EXPECT_EQ(failureOf(outcomeOf(request)), "no failure");
  EXPECT_EQ(failureOf(outcomeOf(request)), "The local processor closed the connection without an answer.");
  EXPECT_THAT(forgetful.server.requests(), SizeIs(2));
}

TEST_F(CurlHttpSessionTest, AGetIsSentOnceWhenTheConnectionDiesUnderIt) {
  ForgetfulServer forgetful;
  const HttpRequest request = requestTo(forgetful.server.url("/jobs/1"));
  EXPECT_EQ(failureOf(outcomeOf(request)), "no failure");
  EXPECT_EQ(failureOf(outcomeOf(request)), "The local processor closed the connection without an answer.");
  EXPECT_THAT(forgetful.server.requests(), SizeIs(2));
}

// --- Answers of every kind ---

TEST_F(CurlHttpSessionTest, OnlyTheFinalAnswersHeadIsDelivered) {
  const HttpResponse response =
      valueOrThrow(outcomeOfBytes("HTTP/1.1 100 Continue\r\nX-Early: a\r\n\r\n"
                                  "HTTP/1.1 103 Early Hints\r\nX-Early: b\r\n\r\n"
                                  "HTTP/1.1 201 Created\r\nX-Final: c\r\nContent-Length: 2\r\n\r\n{}"));
  EXPECT_EQ(response.head.status, 201);
  EXPECT_THAT(response.head.headers, ElementsAre(Pair("X-Final", "c"), Pair("Content-Length", "2")));
  EXPECT_EQ(response.body, "{}");
}

TEST_F(CurlHttpSessionTest, HeadersKeepTheirOrderAndLoseOnlyTheBlanksAround) {
  const HttpResponse response =
      valueOrThrow(outcomeOfBytes("HTTP/1.1 200 OK\r\nX-A:  one two \t\r\nx-b:\r\nX-A: second\r\nX-C: \r\n"
                                  "Content-Length: 0\r\n\r\n"));
  EXPECT_THAT(response.head.headers,
              ElementsAre(Pair("X-A", "one two"), Pair("x-b", ""), Pair("X-A", "second"), Pair("X-C", ""),
                          Pair("Content-Length", "0")));
}

TEST_F(CurlHttpSessionTest, AChunkedAnswerIsPutTogether) {
  const HttpResponse response =
      valueOrThrow(outcomeOfBytes("HTTP/1.1 200 OK\r\nTransfer-Encoding: "
                                  "chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\nX-Trailer: t\r\n\r\n"));
  EXPECT_EQ(response.body, "abcde");
  EXPECT_EQ(response.head.header("X-Trailer"), std::nullopt);
}

TEST_F(CurlHttpSessionTest, AnAnswerWithoutALengthEndsWithTheConnection) {
  EXPECT_EQ(valueOrThrow(outcomeOfBytes("HTTP/1.0 200 OK\r\n\r\nabc")).body, "abc");
}

TEST_F(CurlHttpSessionTest, AnAnswerThatIsNotHttpFails) {
  EXPECT_EQ(failureOf(outcomeOfBytes("220 mail.example ready\r\n")),
            "The answer of the local processor was not HTTP.");
  EXPECT_EQ(failureOf(outcomeOfBytes(std::string("\0\1\2\3\r\n\r\n", 8))),
            "The answer of the local processor was not HTTP.");
}

TEST_F(CurlHttpSessionTest, AConnectionClosedWithoutAnAnswerFails) {
  EXPECT_EQ(failureOf(outcomeOfBytes("")), "The local processor closed the connection without an answer.");
}

TEST_F(CurlHttpSessionTest, AnAnswerThatEndsWithinItsHeadFails) {
  EXPECT_EQ(failureOf(outcomeOfBytes("HTTP/1.1 200 OK\r\nX-ZUNTO-Session-Token: abc")),
            "The answer of the local processor was cut short.");
  EXPECT_EQ(failureOf(outcomeOfBytes("HTTP/1.1 200 OK\r\nX-ZUNTO-Session-Token: abc\r\n")),
            "The answer of the local processor was cut short.");
}

TEST_F(CurlHttpSessionTest, AChunkedAnswerThatEndsWithinItsBodyFails) {
  EXPECT_EQ(
      failureOf(outcomeOfBytes("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n5\r\nab")),
      "The answer of the local processor was cut short.");
}

TEST_F(CurlHttpSessionTest, AConnectionResetWithinTheBodyFails) {
  RawServer server([](RawServer::Connection& connection) {
    connection.readRequest();
    connection.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
    if (connection.wait(200ms)) connection.reset();
  });
  EXPECT_EQ(failureOf(outcomeOf(requestTo(server.url("/")))),
            "The connection to the local processor was lost.");
}

TEST_F(CurlHttpSessionTest, TheBoundOfABodyInMemoryIs64Mebibytes) {
  EXPECT_EQ(CurlHttpOptions{}.memoryLimit, 64 * mebibyte);
}

TEST_F(CurlHttpSessionTest, ABodyOfUnknownLengthIsBoundAsWell) {
  session.emplace(clock, CurlHttpOptions{mebibyte});
  RawServer server([](RawServer::Connection& connection) {
    connection.readRequest();
    connection.send("HTTP/1.1 200 OK\r\n\r\n");
    while (connection.send(std::string(mebibyte, 'x'))) {
    }
  });
  EXPECT_EQ(failureOf(outcomeOf(requestTo(server.url("/")))),
            "The answer of the local processor is too large.");
}

TEST_F(CurlHttpSessionTest, AnAnnouncedBodyPastTheBoundIsNotWaitedFor) {
  session.emplace(clock, CurlHttpOptions{mebibyte});
  RawServer server([](RawServer::Connection& connection) {
    connection.readRequest();
    connection.send("HTTP/1.1 200 OK\r\nContent-Length: 1048577\r\n\r\n");
    connection.waitForClient();
  });
  EXPECT_EQ(failureOf(outcomeOf(requestTo(server.url("/")))),
            "The answer of the local processor is too large.");
}

// --- Ends of connections ---

TEST_F(CurlHttpSessionTest, ADroppedTransferClosesItsConnection) {
  RawServer server([](RawServer::Connection& connection) {
    connection.readRequest();
    connection.waitForClient();
  });
  auto transfer = session->send(requestTo(server.url("/")), [](const auto&) {});
  ASSERT_TRUE(runUntil([&] { return server.requests().size() == 1; }));
  EXPECT_EQ(server.departures(), 0);
  transfer.reset();
  EXPECT_TRUE(runUntil([&] { return server.departures() == 1; }));
}

TEST_F(CurlHttpSessionTest, TheEndOfTheSessionIsPromptInTheMiddleOfAnAnswer) {
  RawServer server([](RawServer::Connection& connection) {
    connection.readRequest();
    connection.send("HTTP/1.1 200 OK\r\n\r\n");
    while (connection.send("drip") && connection.wait(10ms)) {
    }
  });
  const ScratchFolder folder;
  int calls = 0;
  const auto plain = session->send(requestTo(server.url("/")), [&](const auto&) { ++calls; });
  const auto saved =
      session->download(requestTo(server.url("/")), folder.path(), [&](const auto&) { ++calls; });
  ASSERT_TRUE(runUntil([&] { return server.requests().size() == 2; }));
  const auto before = std::chrono::steady_clock::now();
  session.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
  clock.loop().runTurns();
  EXPECT_EQ(calls, 0);
}

TEST_F(CurlHttpSessionTest, ManyTransfersComeAndGo) {
  RawServer server(answerOnce);
  int answers = 0;
  std::vector<std::unique_ptr<HttpTransfer>> transfers;
  for (int request = 0; request < 40; ++request) {
    transfers.push_back(session->send(requestTo(server.url("/")), [&](const auto& outcome) {
      if (std::holds_alternative<HttpResponse>(outcome)) ++answers;
    }));
    if (request % 4 == 3) transfers.erase(transfers.end() - 2);
  }
  EXPECT_TRUE(runUntil([&] { return answers == 30; }));
}

/// What a child process would inherit now beside its three standard descriptors.
std::set<int> inheritedDescriptors() {
  std::set<int> inherited;
  for (int descriptor = STDERR_FILENO + 1; descriptor < 1024; ++descriptor) {
    const int flags = ::fcntl(descriptor, F_GETFD);
    if (flags != -1 && (flags & FD_CLOEXEC) == 0) inherited.insert(descriptor);
  }
  return inherited;
}

TEST_F(CurlHttpSessionTest, ChildProcessesInheritNoDescriptor) {
  session.reset();
  const std::set<int> before = inheritedDescriptors();
  RawServer server([](RawServer::Connection& connection) {
    connection.readRequest();
    connection.waitForClient();
  });
  const ScratchFolder folder;
  session.emplace(clock);
  const auto plain = session->send(requestTo(server.url("/")), [](const auto&) {});
  const auto saved = session->download(requestTo(server.url("/")), folder.path(), [](const auto&) {});
  ASSERT_TRUE(runUntil([&] { return server.requests().size() == 2; }));
  EXPECT_EQ(inheritedDescriptors(), before);
}

// --- Files ---

/// A server of one file of `size` bytes.
RawServer::Conversation fileOf(std::size_t size) {
  return [size](RawServer::Connection& connection) {
    connection.readRequest();
    connection.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n");
    const std::string block(mebibyte, 'x');
    for (std::size_t sent = 0; sent < size; sent += block.size()) {
      if (!connection.send(std::string_view(block).substr(0, size - sent))) return;
    }
    connection.waitForClient();
  };
}

TEST_F(CurlHttpSessionTest, ADownloadBelowAFileFails) {
  const ScratchFolder folder;
  std::ofstream(folder.path() / "file") << "not a folder";
  RawServer server(answerOnce);
  EXPECT_EQ(failureOf(downloadOf(requestTo(server.url("/")), folder.path() / "file")),
            "No file could be made in the folder \"file\": Not a directory.");
  EXPECT_THAT(server.requests(), IsEmpty());
}

TEST_F(CurlHttpSessionTest, ADownloadIntoAFolderThatTakesNoFilesFails) {
  RawServer server(answerOnce);
  EXPECT_THAT(failureOf(downloadOf(requestTo(server.url("/")), "/proc/self")),
              ::testing::StartsWith("No file could be made in the folder \"self\": "));
  EXPECT_THAT(server.requests(), IsEmpty());
}

TEST_F(CurlHttpSessionTest, ADownloadThatTheDiskDoesNotTakeFailsAndLeavesNoFile) {
  const ScratchFolder folder;
  RawServer server(fileOf(8 * mebibyte));
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  const rlimit small{2 * mebibyte, before.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

  const std::string failure = failureOf(downloadOf(requestTo(server.url("/")), folder.path()));

  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
  EXPECT_EQ(failure, "The file could not be written: File too large.");
  EXPECT_EQ(folder.count(), 0U);
}

TEST_F(CurlHttpSessionTest, ASmallDownloadThatTheDiskDoesNotTakeFailsToo) {
  const ScratchFolder folder;
  RawServer server(fileOf(100));
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  const rlimit small{10, before.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

  const std::string failure = failureOf(downloadOf(requestTo(server.url("/")), folder.path()));

  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
  EXPECT_EQ(failure, "The file could not be written: File too large.");
  EXPECT_EQ(folder.count(), 0U);
}

TEST_F(CurlHttpSessionTest, ADownloadIsHiddenUntilItIsMoved) {
  const ScratchFolder folder;
  RawServer server(fileOf(100));
  HttpDownload download = valueOrThrow(downloadOf(requestTo(server.url("/")), folder.path()));
  EXPECT_TRUE(
      std::filesystem::directory_iterator(folder.path())->path().filename().string().starts_with("."));
  download.file->moveTo(folder.path() / "clip.mp4");
  EXPECT_EQ(contentOf(folder.path() / "clip.mp4"), std::string(100, 'x'));
  EXPECT_EQ(folder.count(), 1U);
}

/// This process's highest use of memory in bytes since resetPeakMemory().
std::size_t peakMemory() {
  std::ifstream status("/proc/self/status");
  std::string word;
  std::size_t kibibytes = 0;
  while (status >> word) {
    if (word == "VmHWM:") status >> kibibytes;
  }
  return kibibytes << 10;
}

void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

TEST_F(CurlHttpSessionTest, MemoryDoesNotGrowWithADownload) {
  const ScratchFolder folder;
  RawServer server(fileOf(256 * mebibyte));
  resetPeakMemory();
  const std::size_t before = peakMemory();
  ASSERT_GT(before, 0U);
  HttpDownload download = valueOrThrow(downloadOf(requestTo(server.url("/")), folder.path()));
  EXPECT_LT(peakMemory(), before + 32 * mebibyte);
  download.file->moveTo(folder.path() / "clip.mp4");
  EXPECT_EQ(std::filesystem::file_size(folder.path() / "clip.mp4"), 256 * mebibyte);
}

}  // namespace
}  // namespace zunto::testing
