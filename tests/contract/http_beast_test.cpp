// What only the real session can show: the bytes on the wire, answers that no well-meaning server gives,
// disks that are full, memory and descriptors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "http_raw_server.h"
#include "http_world.h"
#include "platform/beast/beast_http_session.h"
#include "system_faults.h"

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

class BeastHttpSessionTest : public ::testing::Test {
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
  std::optional<BeastHttpSession> session{std::in_place, clock};
};

void answerOnce(RawServer::Connection& connection) {
  connection.readRequest();
  connection.send(answerOf("{}"));
  connection.waitForClient();
}

// --- The bytes of a request ---

TEST_F(BeastHttpSessionTest, APostGoesOutByteForByteWithTheBlankOfAnEmptyToken) {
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

TEST_F(BeastHttpSessionTest, AGetGoesOutByteForByteWithItsContentType) {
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

TEST_F(BeastHttpSessionTest, AnEmptyHeaderGoesOut) {
  RawServer server(answerOnce);
  HttpRequest request = requestTo(server.url("/"));
  request.headers = {{"X-Empty", ""}};
  outcomeOf(request);
  EXPECT_THAT(server.requests().at(0), HasSubstr("\r\nX-Empty:\r\n"));
}

TEST_F(BeastHttpSessionTest, APostWithoutABodySaysSo) {
  RawServer server(answerOnce);
  outcomeOf(requestTo(server.url("/"), "POST"));
  EXPECT_THAT(server.requests().at(0), HasSubstr("\r\nContent-Length: 0\r\n"));
  EXPECT_THAT(server.requests().at(0), Not(HasSubstr("Content-Type")));
}

TEST_F(BeastHttpSessionTest, ALargeBodyGoesOutWithoutAskingFirst) {
  RawServer server(answerOnce);
  HttpRequest request = requestTo(server.url("/probe"), "POST");
  request.body = std::string(2 * mebibyte, 'x');
  EXPECT_EQ(failureOf(outcomeOf(request)), "no failure");
  EXPECT_THAT(server.requests().at(0), Not(HasSubstr("Expect")));
  EXPECT_TRUE(server.requests().at(0).ends_with("\r\n\r\n" + *request.body));
}

TEST_F(BeastHttpSessionTest, ThePathGoesOutAsGivenButForWhatNoRequestLineHolds) {
  RawServer server(answerOnce);
  outcomeOf(requestTo(server.url("/jobs/../a b/%2e%c3%bc\u00fc")));
  EXPECT_THAT(server.requests().at(0),
              ::testing::StartsWith("GET /jobs/../a%20b/%2e%c3%bc%c3%bc HTTP/1.1\r\n"));
}

// --- What is never sent ---

TEST_F(BeastHttpSessionTest, OtherHostsAndProtocolsAreRefused) {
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

TEST_F(BeastHttpSessionTest, AddressesThatAreNoneAreRefused) {
  const std::string withNul("http://127.0.0.1/a\0b", 20);
  for (const std::string& url :
       std::vector<std::string>{"", "/jobs/1", "127.0.0.1/jobs/1", "http://", "http://127.0.0.1:99999/",
                                "http://127.0.0.1:0/", "http://127.0.0.1/a\r\nX-Injected: b", withNul}) {
    EXPECT_EQ(failureOf(outcomeOf(requestTo(url))), "The address of the request is not valid.") << url;
  }
}

TEST_F(BeastHttpSessionTest, NothingCanBeSmuggledInWithAHeaderOrAMethod) {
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

TEST_F(BeastHttpSessionTest, TheProxiesOfTheEnvironmentAreIgnored) {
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

TEST_F(BeastHttpSessionTest, APostIsSentOnceWhenTheConnectionDiesUnderIt) {
  ForgetfulServer forgetful;
  HttpRequest request = requestTo(forgetful.server.url("/jobs"), "POST");
  request.body = "{}";
  EXPECT_EQ(failureOf(outcomeOf(request)), "no failure");
  EXPECT_EQ(failureOf(outcomeOf(request)), "The local processor closed the connection without an answer.");
  EXPECT_THAT(forgetful.server.requests(), SizeIs(2));
}

TEST_F(BeastHttpSessionTest, AGetIsSentOnceWhenTheConnectionDiesUnderIt) {
  ForgetfulServer forgetful;
  const HttpRequest request = requestTo(forgetful.server.url("/jobs/1"));
  EXPECT_EQ(failureOf(outcomeOf(request)), "no failure");
  EXPECT_EQ(failureOf(outcomeOf(request)), "The local processor closed the connection without an answer.");
  EXPECT_THAT(forgetful.server.requests(), SizeIs(2));
}

// --- Answers of every kind ---

TEST_F(BeastHttpSessionTest, OnlyTheFinalAnswersHeadIsDelivered) {
  const HttpResponse response =
      valueOrThrow(outcomeOfBytes("HTTP/1.1 100 Continue\r\nX-Early: a\r\n\r\n"
                                  "HTTP/1.1 103 Early Hints\r\nX-Early: b\r\n\r\n"
                                  "HTTP/1.1 201 Created\r\nX-Final: c\r\nContent-Length: 2\r\n\r\n{}"));
  EXPECT_EQ(response.head.status, 201);
  EXPECT_THAT(response.head.headers, ElementsAre(Pair("X-Final", "c"), Pair("Content-Length", "2")));
  EXPECT_EQ(response.body, "{}");
}

TEST_F(BeastHttpSessionTest, HeadersKeepTheirOrderAndLoseOnlyTheBlanksAround) {
  const HttpResponse response =
      valueOrThrow(outcomeOfBytes("HTTP/1.1 200 OK\r\nX-A:  one two \t\r\nx-b:\r\nX-A: second\r\nX-C: \r\n"
                                  "Content-Length: 0\r\n\r\n"));
  EXPECT_THAT(response.head.headers,
              ElementsAre(Pair("X-A", "one two"), Pair("x-b", ""), Pair("X-A", "second"), Pair("X-C", ""),
                          Pair("Content-Length", "0")));
}

TEST_F(BeastHttpSessionTest, AChunkedAnswerIsPutTogether) {
  const HttpResponse response =
      valueOrThrow(outcomeOfBytes("HTTP/1.1 200 OK\r\nTransfer-Encoding: "
                                  "chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\nX-Trailer: t\r\n\r\n"));
  EXPECT_EQ(response.body, "abcde");
  EXPECT_EQ(response.head.header("X-Trailer"), std::nullopt);
}

TEST_F(BeastHttpSessionTest, AnAnswerWithoutALengthEndsWithTheConnection) {
  EXPECT_EQ(valueOrThrow(outcomeOfBytes("HTTP/1.0 200 OK\r\n\r\nabc")).body, "abc");
}

/// A server that sends `bytes` and leaves the connection open.
RawServer::Conversation holdingAfter(const std::string& bytes) {
  return [bytes](RawServer::Connection& connection) {
    connection.readRequest();
    connection.send(bytes);
    connection.waitForClient();
  };
}

TEST_F(BeastHttpSessionTest, WhatDoesNotBeginAsHttpHasNoStatusAsSoonAsThatShows) {
  for (const std::string bytes : {"S", "SSH-2.0-Stranger\r\n", "220 mail.example ready\r\n", "\x15\x03\x01",
                                  "\r\n", "HTTP/2.0 200 OK\r\n\r\n", "HTTP/1.1 OK\r\n\r\n",
                                  "HTTP/1.1 099 Low\r\n\r\n", "HTTP/1.1 100 Continue\r\n\r\nSSH"}) {
    RawServer server(holdingAfter(bytes));
    const HttpResponse response = valueOrThrow(outcomeOf(requestTo(server.url("/"))));
    EXPECT_EQ(response.head.status, std::nullopt) << bytes;
    EXPECT_THAT(response.head.headers, IsEmpty()) << bytes;
    EXPECT_EQ(response.body, "") << bytes;
  }
}

TEST_F(BeastHttpSessionTest, WhatHasBegunAsHttpAndDoesNotGoOnSoFails) {
  for (const std::string bytes :
       {"HTTP/1.1 200 OK\r\nno colon\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nx\r\nabc\r\n0\r\n\r\n",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcd\r\n0\r\n\r\n"}) {
    RawServer server(holdingAfter(bytes));
    EXPECT_EQ(failureOf(outcomeOf(requestTo(server.url("/")))),
              "The answer of the local processor was not valid HTTP.")
        << bytes;
  }
}

TEST_F(BeastHttpSessionTest, AConnectionClosedWithoutAnAnswerFails) {
  EXPECT_EQ(failureOf(outcomeOfBytes("")), "The local processor closed the connection without an answer.");
}

TEST_F(BeastHttpSessionTest, AnAnswerThatEndsWithinItsHeadFails) {
  EXPECT_EQ(failureOf(outcomeOfBytes("HTTP/1.1 200 OK\r\nX-ZUNTO-Session-Token: abc")),
            "The answer of the local processor was cut short.");
  EXPECT_EQ(failureOf(outcomeOfBytes("HTTP/1.1 200 OK\r\nX-ZUNTO-Session-Token: abc\r\n")),
            "The answer of the local processor was cut short.");
}

TEST_F(BeastHttpSessionTest, AnInterimAnswerIsForgottenWhenNoWholeOneFollows) {
  EXPECT_EQ(failureOf(outcomeOfBytes("HTTP/1.1 100 Continue\r\n\r\n")),
            "The local processor closed the connection without an answer.");
  EXPECT_EQ(failureOf(outcomeOfBytes("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nX-A: b")),
            "The answer of the local processor was cut short.");
}

TEST_F(BeastHttpSessionTest, AHeadHasNoBodyWhateverItAnnounces) {
  RawServer server(holdingAfter("HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n"));
  const HttpResponse response = valueOrThrow(outcomeOf(requestTo(server.url("/"), "HEAD")));
  EXPECT_EQ(response.head.header("Content-Length"), "99999999999");
  EXPECT_EQ(response.body, "");
}

TEST_F(BeastHttpSessionTest, AChunkedAnswerThatEndsWithinItsBodyFails) {
  EXPECT_EQ(
      failureOf(outcomeOfBytes("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n5\r\nab")),
      "The answer of the local processor was cut short.");
}

TEST_F(BeastHttpSessionTest, AConnectionResetWithinTheBodyFails) {
  RawServer server([](RawServer::Connection& connection) {
    connection.readRequest();
    connection.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
    if (connection.wait(200ms)) connection.reset();
  });
  EXPECT_EQ(failureOf(outcomeOf(requestTo(server.url("/")))),
            "The connection to the local processor was lost.");
}

TEST_F(BeastHttpSessionTest, TheFramingOfAChunkOutlivesTheTimeoutAsLongAsBytesArrive) {
  RawServer server([](RawServer::Connection& connection) {
    connection.readRequest();
    connection.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    for (const char* const piece : {"0", "0", "0", "0", "0", "3", "\r\nabc\r\n0\r\n\r\n"}) {
      if (!connection.wait(300ms)) return;
      connection.send(piece);
    }
    connection.waitForClient();
  });
  HttpRequest request = requestTo(server.url("/"));
  request.timeout = 1s;
  EXPECT_EQ(valueOrThrow(outcomeOf(request)).body, "abc");
}

TEST_F(BeastHttpSessionTest, ARequestThatGoesOutSlowlyOutlivesTheTimeout) {
  RawServer server([](RawServer::Connection& connection) {
    for (int piece = 0; piece < 6; ++piece) {
      if (!connection.wait(300ms) || !connection.discard(4 * mebibyte)) return;
    }
    connection.send(answerOf("{}"));
    connection.waitForClient();
  });
  HttpRequest request = requestTo(server.url("/"), "POST");
  request.body = std::string(64 * mebibyte, 'x');
  request.timeout = 1s;
  EXPECT_EQ(failureOf(outcomeOf(request)), "no failure");
}

TEST_F(BeastHttpSessionTest, AnAnswerCountsBeforeTheRequestHasGoneOut) {
  RawServer server([](RawServer::Connection& connection) {
    connection.send(answerOf("too long", "413 Content Too Large"));
    static_cast<void>(connection.wait(60s));
  });
  HttpRequest request = requestTo(server.url("/"), "POST");
  request.body = std::string(64 * mebibyte, 'x');
  EXPECT_EQ(valueOrThrow(outcomeOf(request)).head.status, 413);
}

TEST_F(BeastHttpSessionTest, ChunkFramingWithoutAnEndFails) {
  for (const std::string beginning : {"1;", "0\r\nX-Trailer: "}) {
    RawServer server([&](RawServer::Connection& connection) {
      connection.readRequest();
      connection.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + beginning);
      while (connection.send(std::string(1000, 'x'))) {
      }
    });
    EXPECT_EQ(failureOf(outcomeOf(requestTo(server.url("/")))),
              "The answer of the local processor was not valid HTTP.");
  }
}

TEST_F(BeastHttpSessionTest, TheBoundOfABodyInMemoryIs64Mebibytes) {
  EXPECT_EQ(BeastHttpOptions{}.memoryLimit, 64 * mebibyte);
}

TEST_F(BeastHttpSessionTest, ABodyOfUnknownLengthIsBoundAsWell) {
  session.emplace(clock, BeastHttpOptions{mebibyte});
  RawServer server([](RawServer::Connection& connection) {
    connection.readRequest();
    connection.send("HTTP/1.1 200 OK\r\n\r\n");
    while (connection.send(std::string(mebibyte, 'x'))) {
    }
  });
  EXPECT_EQ(failureOf(outcomeOf(requestTo(server.url("/")))),
            "The answer of the local processor is too large.");
}

TEST_F(BeastHttpSessionTest, AnAnnouncedBodyPastTheBoundIsNotWaitedFor) {
  session.emplace(clock, BeastHttpOptions{mebibyte});
  RawServer server([](RawServer::Connection& connection) {
    connection.readRequest();
    connection.send("HTTP/1.1 200 OK\r\nContent-Length: 1048577\r\n\r\n");
    connection.waitForClient();
  });
  EXPECT_EQ(failureOf(outcomeOf(requestTo(server.url("/")))),
            "The answer of the local processor is too large.");
}

// --- Ends of connections ---

TEST_F(BeastHttpSessionTest, ADroppedTransferClosesItsConnection) {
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

TEST_F(BeastHttpSessionTest, TheEndOfTheSessionIsPromptInTheMiddleOfAnAnswer) {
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

TEST_F(BeastHttpSessionTest, ManyTransfersComeAndGo) {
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

TEST_F(BeastHttpSessionTest, TransfersMayBeDroppedAtAnyMoment) {
  RawServer server([](RawServer::Connection& connection) {
    connection.readRequest();
    connection.send("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1048576\r\n\r\n");
    connection.send(std::string(mebibyte, 'x'));
  });
  const ScratchFolder folder;
  for (int moment = 0; moment < 100; ++moment) {
    const auto plain = session->send(requestTo(server.url("/")), [](const auto&) {});
    const auto saved = session->download(requestTo(server.url("/")), folder.path(), [](const auto&) {});
    std::this_thread::sleep_for(moment * 20us);
    clock.loop().runTurns();
  }
  EXPECT_EQ(folder.count(), 0U);
  EXPECT_EQ(failureOf(outcomeOf(requestTo(server.url("/")))), "no failure");
}

TEST_F(BeastHttpSessionTest, SaysThatNoDescriptorIsLeft) {
  constexpr const char* tooMany = "The network could not be set up: Too many open files.";
  const SystemFault noSocket(SystemCall::makeSocket, EMFILE);
  EXPECT_EQ(failureOf(outcomeOf(requestTo("http://127.0.0.1:9/"))), tooMany);
  const SystemFault noPoll(SystemCall::makePoll, EMFILE);
  try {
    const BeastHttpSession another(clock);
    FAIL() << "a session without descriptors";
  } catch (const SystemError& failure) {
    EXPECT_EQ(failure.message(), tooMany);
  }
}

TEST_F(BeastHttpSessionTest, ChildProcessesInheritNoDescriptor) {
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

class BeastDownloadTest : public BeastHttpSessionTest,
                          public ::testing::WithParamInterface<BodyPump::Method> {
 protected:
  BeastDownloadTest() { session.emplace(clock, BeastHttpOptions{.pumping = GetParam()}); }

  /// How a download fails while the system lets this process write no file with more than `bytes`.
  std::string failureWithFilesOfAtMost(rlim_t bytes, RawServer& server, const ScratchFolder& folder) {
    rlimit before{};
    EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const rlimit small{bytes, before.rlim_max};
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string failure = failureOf(downloadOf(requestTo(server.url("/")), folder.path()));
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
    return failure;
  }
};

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

TEST_F(BeastHttpSessionTest, ADownloadBelowAFileFails) {
  const ScratchFolder folder;
  std::ofstream(folder.path() / "file") << "not a folder";
  RawServer server(answerOnce);
  EXPECT_EQ(failureOf(downloadOf(requestTo(server.url("/")), folder.path() / "file")),
            "No file could be made in the folder \"file\": Not a directory.");
  EXPECT_THAT(server.requests(), IsEmpty());
}

TEST_F(BeastHttpSessionTest, ADownloadIntoAFolderThatTakesNoFilesFails) {
  RawServer server(answerOnce);
  EXPECT_THAT(failureOf(downloadOf(requestTo(server.url("/")), "/proc/self")),
              ::testing::StartsWith("No file could be made in the folder \"self\": "));
  EXPECT_THAT(server.requests(), IsEmpty());
}

TEST_P(BeastDownloadTest, ADownloadThatTheDiskDoesNotTakeFailsAndLeavesNoFile) {
  const ScratchFolder folder;
  RawServer server(fileOf(8 * mebibyte));
  EXPECT_EQ(failureWithFilesOfAtMost(2 * mebibyte, server, folder),
            "The file could not be written: File too large.");
  EXPECT_EQ(folder.count(), 0U);
}

TEST_P(BeastDownloadTest, ASmallDownloadThatTheDiskDoesNotTakeFailsToo) {
  const ScratchFolder folder;
  RawServer server(fileOf(100));
  EXPECT_EQ(failureWithFilesOfAtMost(10, server, folder), "The file could not be written: File too large.");
  EXPECT_EQ(folder.count(), 0U);
}

TEST_F(BeastHttpSessionTest, ADownloadIsHiddenUntilItIsMoved) {
  const ScratchFolder folder;
  RawServer server(fileOf(100));
  HttpDownload download = valueOrThrow(downloadOf(requestTo(server.url("/")), folder.path()));
  EXPECT_EQ(folder.count(), 0U);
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

TEST_P(BeastDownloadTest, MemoryDoesNotGrowWithADownload) {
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

TEST_P(BeastDownloadTest, ADownloadIsWholeHoweverItsBodyComes) {
  std::string body(3 * mebibyte + 17, 'x');
  for (std::size_t place = 0; place < body.size(); ++place) body[place] = static_cast<char>(place % 251);
  std::ostringstream size;
  size << std::hex << body.size();
  const ScratchFolder folder;
  for (const std::string& answer : {answerOf(body), "HTTP/1.1 200 OK\r\n\r\n" + body,
                                    "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + size.str() +
                                        "\r\n" + body + "\r\n0\r\n\r\n"}) {
    RawServer server([&](RawServer::Connection& connection) {
      connection.readRequest();
      connection.send(answer);
    });
    HttpDownload download = valueOrThrow(downloadOf(requestTo(server.url("/")), folder.path()));
    download.file->moveTo(folder.path() / "clip.mp4");
    EXPECT_TRUE(contentOf(folder.path() / "clip.mp4") == body);
    std::filesystem::remove(folder.path() / "clip.mp4");
  }
}

TEST_P(BeastDownloadTest, ABodyWithoutChunksIsSplicedWhereThatIsWanted) {
  const ScratchFolder folder;
  RawServer server(fileOf(mebibyte));
  const SystemFault interruption(SystemCall::splice, EINTR, 1);
  EXPECT_EQ(failureOf(downloadOf(requestTo(server.url("/")), folder.path())), "no failure");
  EXPECT_EQ(interruption.failures(), GetParam() == BodyPump::Method::splice ? 1 : 0);
}

TEST_P(BeastDownloadTest, WhatFollowsTheBodyIsNotSaved) {
  const ScratchFolder folder;
  RawServer server([](RawServer::Connection& connection) {
    connection.readRequest();
    connection.send("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n");
    if (!connection.wait(50ms)) return;
    connection.send("abcdefHTTP/1.1 200 OK\r\n");
    connection.waitForClient();
  });
  HttpDownload download = valueOrThrow(downloadOf(requestTo(server.url("/")), folder.path()));
  download.file->moveTo(folder.path() / "clip.mp4");
  EXPECT_EQ(contentOf(folder.path() / "clip.mp4"), "abcdef");
}

INSTANTIATE_TEST_SUITE_P(Splicing, BeastDownloadTest, ::testing::Values(BodyPump::Method::splice));
INSTANTIATE_TEST_SUITE_P(Copying, BeastDownloadTest, ::testing::Values(BodyPump::Method::copy));

}  // namespace
}  // namespace zunto::testing
