// The HTTP server against curl and raw loopback clients.
#include "net/http_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

#include "net_test_support.h"
#include "support/outside_tools.h"
#include "support/temp_files.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::PumpFor;
using test::PumpUntil;

// curl runs in the background while the test thread keeps the server's loop going.
test::TToolRun RunWhilePumping(const std::string& Command, uint32_t TimeoutMs = 20000) {
  auto f = std::async(std::launch::async, [Command] { return test::RunTool(Command); });
  PumpUntil([&] { return f.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }, TimeoutMs);
  return f.get();
}

struct HttpServer : ::testing::Test {
  test::TScratchFolder Folder{"http_"};  // removed with everything in it when the test ends
  std::string Root;
  std::string Outside;
  std::unique_ptr<THttpServer> Server = std::make_unique<THttpServer>(nullptr);
  std::string Port;
  int Connects = 0;

  void SetUp() override {
    if (!test::HaveTool("curl")) GTEST_SKIP() << "curl missing";
    ASSERT_FALSE(Folder.Path().empty());
    const std::string base = Folder.Path();
    Root = base + "/www";
    Outside = base + "/private";
    fs::create_directories(Root + "/a");
    fs::create_directories(Outside);
    test::WriteText(Root + "/index.html", "<p>home</p>");
    test::WriteText(Root + "/a/b.htm", "bee");
    std::string big(16384, 'x');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i * 7 % 26);
    test::WriteText(Root + "/big.txt", big);
    test::WriteText(Outside + "/secret.txt", "SECRET");
    fs::create_symlink(Outside + "/secret.txt", Root + "/link.txt");
    Server->SetAddr("127.0.0.1");
    Server->SetPort("0");
    Server->SetDocDir(Root);
    Server->OnClientConnect = [this](TObject*, TObject*, uint16_t) { ++Connects; };
    Server->Start();
    Port = Server->ListenPort();
  }
  void TearDown() override { Server.reset(); }
  std::string Url(const std::string& Path) { return "http://127.0.0.1:" + Port + Path; }
  // Headers and body of one curl call (-i), with curl's own errors.
  test::TToolRun Curl(const std::string& Args) { return RunWhilePumping("curl -s -i --max-time 10 " + Args + " 2>&1"); }
};

// A raw client: writes Request, collects everything until the server closes
// or the time is up.
std::string RawExchange(const std::string& Port, const std::string& Request, uint32_t Ms = 3000,
                        bool* ClosedByServer = nullptr) {
  TCustomNetSocket c(nullptr);
  std::string got;
  bool closed = false;
  c.SetAddr("127.0.0.1");
  c.SetPort(Port);
  c.OnSessionConnected = [&](TObject*, uint16_t) { c.SendStr(Request); };
  c.OnDataAvailable = [&](TObject*, uint16_t) { got += c.ReceiveStr(); };
  c.OnSessionClosed = [&](TObject*, uint16_t) { closed = true; };
  c.Connect();
  PumpUntil([&] { return closed; }, Ms);
  if (ClosedByServer) *ClosedByServer = closed;
  return got;
}

TEST_F(HttpServer, GetHeadAndNotFound) {
  const auto get = Curl(Url("/big.txt"));
  EXPECT_NE(get.Output.find("HTTP/1.0 200 OK\r\n"), std::string::npos) << get.Output;
  EXPECT_NE(get.Output.find("Content-Type: text/plain\r\n"), std::string::npos);
  EXPECT_NE(get.Output.find("Content-Length: 16384\r\n"), std::string::npos);
  EXPECT_EQ(get.Output.substr(get.Output.find("\r\n\r\n") + 4), test::ReadText(Root + "/big.txt"));
  EXPECT_EQ(get.Output.find("Server:"), std::string::npos);  // no version of ours goes out

  // HEAD: the same header, full length, no body.
  const auto head = Curl("-I " + Url("/big.txt"));
  EXPECT_EQ(head.Output, get.Output.substr(0, get.Output.find("\r\n\r\n") + 4));

  // "/" is the default document; a subfolder path maps below DocDir.
  EXPECT_NE(Curl(Url("/")).Output.find("<p>home</p>"), std::string::npos);
  std::string document, params;
  Server->OnGetDocument = [&](TObject*, TObject* Client, THttpGetFlag&) {
    document = static_cast<THttpConnection*>(Client)->Document();
    params = static_cast<THttpConnection*>(Client)->Params();
  };
  EXPECT_NE(Curl(Url("/a/b.htm?x=1")).Output.find("\r\n\r\nbee"), std::string::npos);
  EXPECT_EQ(document, Root + "/a/b.htm");
  EXPECT_EQ(params, "x=1");

  // The 404 page shows the path escaped.
  const auto missing = Curl("--path-as-is '" + Url("/<script>alert(1)</script>") + "'");
  EXPECT_NE(missing.Output.find("HTTP/1.0 404 Not Found\r\n"), std::string::npos) << missing.Output;
  EXPECT_EQ(missing.Output.find("<script>"), std::string::npos);
  EXPECT_NE(missing.Output.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  const auto headMissing = Curl("-I " + Url("/nothing"));
  EXPECT_NE(headMissing.Output.find("404 Not Found"), std::string::npos);
  EXPECT_EQ(headMissing.Output.find("<HTML>"), std::string::npos);
}

TEST_F(HttpServer, RawRequestsFollowTheProtocolRules) {
  bool closed = false;
  // Without a version the answer is still HTTP/1.0, and a claimed version is never echoed.
  std::string a = RawExchange(Port, "GET /a/b.htm\r\n\r\n");
  EXPECT_EQ(a.substr(0, 17), "HTTP/1.0 200 OK\r\n") << a;
  a = RawExchange(Port, "GET /a/b.htm HTTP/7.7<x>\r\n\r\n");
  EXPECT_EQ(a.substr(0, 17), "HTTP/1.0 200 OK\r\n") << a;
  // Another method: 404 and the connection closed.
  a = RawExchange(Port, "PUT /a/b.htm HTTP/1.0\r\nContent-Length: 3\r\n\r\nabc", 3000, &closed);
  EXPECT_EQ(a.substr(0, 24), "HTTP/1.0 404 Not Found\r\n") << a;
  EXPECT_TRUE(closed);
  // Three pipelined requests in one packet are answered, in order.
  a = RawExchange(Port,
                  "GET /a/b.htm HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n"
                  "GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n"
                  "GET /a/b.htm HTTP/1.0\r\n\r\n",
                  3000, &closed);
  const size_t first = a.find("\r\n\r\nbee"), second = a.find("<p>home</p>"), third = a.rfind("\r\n\r\nbee");
  ASSERT_NE(first, std::string::npos) << a;
  ASSERT_NE(second, std::string::npos) << a;
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  EXPECT_NE(third, first);
  EXPECT_TRUE(closed);  // the last one did not ask to keep the connection
}

TEST_F(HttpServer, KeepAliveServesSeveralRequestsOnOneConnection) {
  // The connection knows its peer, and sends without waiting to fill a segment.
  std::string peer;
  int noDelay = -1;
  Server->OnClientConnect = [&](TObject*, TObject* Client, uint16_t) {
    ++Connects;
    auto* c = static_cast<THttpConnection*>(Client);
    peer = c->GetPeerAddr() + ":" + c->GetPeerPort();
    socklen_t len = sizeof noDelay;
    ::getsockopt(c->HSocket(), IPPROTO_TCP, TCP_NODELAY, &noDelay, &len);
  };
  const auto r = Curl("-w '%{local_port}' -H 'Connection: Keep-Alive' " + Url("/a/b.htm") + " " + Url("/big.txt") +
                      " " + Url("/"));
  EXPECT_NE(r.Output.find("\r\n\r\nbee"), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find(test::ReadText(Root + "/big.txt")), std::string::npos);
  EXPECT_NE(r.Output.find("<p>home</p>"), std::string::npos);
  EXPECT_EQ(Connects, 1);
  const std::string localPort = r.Output.substr(r.Output.find_last_not_of("0123456789") + 1);
  EXPECT_EQ(peer, "127.0.0.1:" + localPort);
  EXPECT_EQ(noDelay, 1);
}

TEST_F(HttpServer, NothingOutsideTheDocumentFolder) {
  for (const std::string path : {"/../private/secret.txt", "/%2e%2e/private/secret.txt", "/a/..%2f..%2fprivate/secret.txt",
                                 "/a/%2E%2E/%2E%2E/private/secret.txt", "/..%5cprivate%5csecret.txt", "/link.txt",
                                 "/a/b.htm%00.txt", "/%zz"}) {
    const auto r = Curl("--path-as-is '" + Url(path) + "'");
    EXPECT_EQ(r.Output.find("SECRET"), std::string::npos) << path;
    EXPECT_NE(r.Output.find("404 Not Found"), std::string::npos) << path << "\n" << r.Output;
  }
  // A raw request, as no client would normalise it.
  const std::string raw = RawExchange(Port, "GET /../../../../../../etc/passwd HTTP/1.0\r\n\r\n");
  EXPECT_NE(raw.find("404 Not Found"), std::string::npos);
  EXPECT_EQ(raw.find("root:"), std::string::npos);
}

TEST_F(HttpServer, OverLongLinesAndTooManyHeaders) {
  const auto longUrl = Curl("'" + Url("/" + std::string(10000, 'a')) + "'");
  EXPECT_NE(longUrl.Output.find("HTTP/1.0 414"), std::string::npos) << longUrl.Output.substr(0, 200);
  const auto longHeader = Curl("-H 'X-Long: " + std::string(10000, 'h') + "' " + Url("/"));
  EXPECT_NE(longHeader.Output.find("HTTP/1.0 431"), std::string::npos) << longHeader.Output.substr(0, 200);
  std::string many;
  for (int i = 0; i < 150; ++i) many += " -H 'X-H" + std::to_string(i) + ": v'";
  const auto manyHeaders = Curl(many + " " + Url("/"));
  EXPECT_NE(manyHeaders.Output.find("HTTP/1.0 431"), std::string::npos) << manyHeaders.Output.substr(0, 200);
  // The server goes on serving.
  EXPECT_NE(Curl(Url("/a/b.htm")).Output.find("200 OK"), std::string::npos);
}

TEST_F(HttpServer, SlowClientsTimeOut) {
  Server->Stop();
  Server->SetReadTimeout(300);
  Server->Start();
  Port = Server->ListenPort();
  bool closed = false;
  const uint64_t t0 = TickCount64();
  // Half a request, then nothing.
  RawExchange(Port, "GET / HTTP/1.0\r\nHost: x\r\n", 5000, &closed);
  EXPECT_TRUE(closed);
  EXPECT_LT(TickCount64() - t0, 4000u);
  // A connection that never says anything is closed too.
  closed = false;
  RawExchange(Port, "", 5000, &closed);
  EXPECT_TRUE(closed);
}

TEST_F(HttpServer, ClientsAboveTheMaximumGetBusy) {
  Server->SetMaxClients(1);
  TCustomNetSocket holder(nullptr);
  holder.SetAddr("127.0.0.1");
  holder.SetPort(Port);
  holder.Connect();
  ASSERT_TRUE(PumpUntil([&] { return Server->ClientCount() == 1; }));
  const auto busy = Curl(Url("/a/b.htm"));
  EXPECT_NE(busy.Output.find("HTTP/1.0 503 Service Unavailable\r\n"), std::string::npos) << busy.Output;
  // curl read exactly the announced body: no complaint about the length.
  EXPECT_NE(busy.Output.find("</HTML>\r\n"), std::string::npos);
  holder.Close();
  ASSERT_TRUE(PumpUntil([&] { return Server->ClientCount() == 0; }));
  EXPECT_NE(Curl(Url("/a/b.htm")).Output.find("200 OK"), std::string::npos);
}

TEST_F(HttpServer, FiveHundredSlowConnectionsDoNotHoldTheServer) {
  rlimit lim{};
  getrlimit(RLIMIT_NOFILE, &lim);
  if (lim.rlim_cur < 1200 && lim.rlim_max >= 1200) {
    lim.rlim_cur = 1200;
    setrlimit(RLIMIT_NOFILE, &lim);
  }
  std::vector<std::unique_ptr<TCustomNetSocket>> slow;
  int connected = 0;
  for (int i = 0; i < 500; ++i) {
    auto c = std::make_unique<TCustomNetSocket>(nullptr);
    c->SetAddr("127.0.0.1");
    c->SetPort(Port);
    TCustomNetSocket* raw = c.get();
    c->OnSessionConnected = [&connected, raw](TObject*, uint16_t e) {
      if (e) return;
      ++connected;
      raw->SendStr("GET /big.txt HTTP/1.0\r\nHost: slow\r\n");  // and never the end of the header
    };
    c->Connect();
    slow.push_back(std::move(c));
  }
  ASSERT_TRUE(PumpUntil([&] { return connected == 500 && Server->ClientCount() == 500; }, 20000))
      << connected << " " << Server->ClientCount();
  const uint64_t t0 = TickCount64();
  const auto fresh = Curl(Url("/a/b.htm"));
  const uint64_t took = TickCount64() - t0;
  EXPECT_NE(fresh.Output.find("\r\n\r\nbee"), std::string::npos) << fresh.Output;
  EXPECT_LT(took, 3000u);  // generous: sanitizer builds on a busy machine
  // The slow ones are still held, not dropped, once curl's own connection
  // has been closed by its posted close.
  EXPECT_TRUE(PumpUntil([&] { return Server->ClientCount() == 500; }, 10000)) << Server->ClientCount();
}

TEST_F(HttpServer, SurvivesRunningOutOfDescriptors) {
  if (!test::HaveTool("python3")) GTEST_SKIP() << "python3 missing";
  const std::string script = Folder.Path() + "/flood.py";
  test::WriteText(script,
                  "import resource, socket, sys, time\n"
                  "soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)\n"
                  "resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 4096), hard))\n"
                  "socks = []\n"
                  "for i in range(400):\n"
                  "    s = socket.socket()\n"
                  "    s.settimeout(2)\n"
                  "    try:\n"
                  "        s.connect(('127.0.0.1', int(sys.argv[1])))\n"
                  "        s.sendall(b'GET /a/b.htm HTTP/1.0\\r\\n\\r\\n')\n"
                  "    except OSError:\n"
                  "        pass\n"
                  "    socks.append(s)\n"
                  "time.sleep(1)\n"
                  "for s in socks: s.close()\n"
                  "print('done')\n");
  rlimit old{};
  getrlimit(RLIMIT_NOFILE, &old);
  rlimit low = old;
  low.rlim_cur = 256;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  const auto flood = RunWhilePumping("python3 " + script + " " + Port, 60000);
  PumpFor(500);
  setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_NE(flood.Output.find("done"), std::string::npos) << flood.Output;
  EXPECT_TRUE(Server->Listening());
  ASSERT_TRUE(PumpUntil([&] { return Server->ClientCount() == 0; }, 10000)) << Server->ClientCount();
  EXPECT_NE(Curl(Url("/a/b.htm")).Output.find("\r\n\r\nbee"), std::string::npos);
}

// The head of one answer from a blocking socket, taken out of Pending;
// false when the connection ended first.
bool ReadHead(int Fd, std::string& Pending, std::string& Head) {
  char buf[65536];
  size_t end;
  while ((end = Pending.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t n = ::recv(Fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    Pending.append(buf, static_cast<size_t>(n));
  }
  Head = Pending.substr(0, end + 4);
  Pending.erase(0, end + 4);
  return true;
}

// One answer: the head, and a body of its Content-Length.
bool ReadAnswer(int Fd, std::string& Pending, std::string& Head, std::string& Body) {
  if (!ReadHead(Fd, Pending, Head)) return false;
  const size_t at = Head.find("Content-Length: ");
  if (at == std::string::npos) return false;
  const size_t length = std::stoul(Head.substr(at + 16));
  char buf[65536];
  while (Pending.size() < length) {
    const ssize_t n = ::recv(Fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    Pending.append(buf, static_cast<size_t>(n));
  }
  Body = Pending.substr(0, length);
  Pending.erase(0, length);
  return true;
}

// A blocking loopback connection to the server, or -1.
int ConnectToServer(const std::string& Port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(std::stoi(Port)));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  timeval tv{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
  ::close(fd);
  return -1;
}

std::string ReadToEnd(int Fd) {
  std::string got;
  char buf[65536];
  ssize_t n;
  while ((n = ::recv(Fd, buf, sizeof buf, 0)) > 0) got.append(buf, static_cast<size_t>(n));
  return got;
}

// Requests for a small file from a blocking client on its own thread, all
// on one connection with keep-alive, else each on a new one; true when every
// answer came whole.
bool Requests(const std::string& Port, int Count, int64_t BodySize, bool KeepAlive) {
  int fd = ConnectToServer(Port);
  bool ok = fd >= 0;
  const std::string request =
      std::string("GET /big.txt HTTP/1.0\r\n") + (KeepAlive ? "Connection: keep-alive\r\n" : "") + "\r\n";
  std::string got;
  for (int i = 0; ok && i < Count; ++i) {
    if (i > 0 && !KeepAlive) ok = (fd = ConnectToServer(Port)) >= 0;
    ok = ok && ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
    got.clear();
    size_t want = std::string::npos;
    char buf[65536];
    while (ok && (want == std::string::npos || got.size() < want)) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) ok = false;
      else got.append(buf, static_cast<size_t>(n));
      const size_t end = got.find("\r\n\r\n");
      if (want == std::string::npos && end != std::string::npos) want = end + 4 + static_cast<size_t>(BodySize);
    }
    ok = ok && got.size() == want && got.compare(0, 17, "HTTP/1.0 200 OK\r\n") == 0;
    // Without keep-alive the server ends the connection after the answer.
    if (ok && !KeepAlive) ok = ::recv(fd, buf, sizeof buf, 0) == 0;
    if (!KeepAlive || !ok) {
      ::close(fd);
      fd = -1;
    }
  }
  if (fd >= 0) ::close(fd);
  return ok;
}

// The server thread's system calls, counted by strace, with keep-alive and
// with a new connection per request. A new connection costs its accept, its
// read, the answer and its close, and the waits for it: no calls that wake
// the loop the server runs in, no second look-up of the peer, no option set
// per connection, no shutdown before the close.
// The system calls of this process while Work runs, counted by strace: by
// name, and in all but the allocator's own mappings (plenty under the
// sanitizers), which are no work of the server's. Skipped is set when strace
// cannot attach here.
struct TCallCount {
  std::string Skipped;
  bool WorkDone = false;
  int Calls = 0;
  std::map<std::string, int> ByName;
  std::string Summary;
};

TCallCount TraceCalls(const std::string& Folder, const std::function<bool()>& Work) {
  TCallCount count;
  // Only this thread is traced: it runs the server; clients run on others.
  prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
  const std::string trace = Folder + "/trace.txt";
  const std::string log = Folder + "/strace.log";
  const std::string self = std::to_string(::getpid());
  const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (logFd < 0) {
    count.Skipped = "no log file";
    return count;
  }
  const pid_t tracer = ::fork();
  if (tracer == 0) {
    ::dup2(logFd, 2);
    ::execlp("strace", "strace", "-o", trace.c_str(), "-p", self.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ::close(logFd);
  auto logText = [&] {
    std::ifstream in(log);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  if (tracer < 0 || !PumpUntil([&] { return logText().find("attached") != std::string::npos; }, 10000)) {
    if (tracer > 0) {
      ::kill(tracer, SIGKILL);
      ::waitpid(tracer, nullptr, 0);
    }
    count.Skipped = "strace cannot attach here: " + logText();
    return count;
  }
  count.WorkDone = Work();
  ::kill(tracer, SIGINT);
  ::waitpid(tracer, nullptr, 0);
  std::ifstream in(trace);
  std::string line;
  while (std::getline(in, line)) {
    const size_t paren = line.find('(');
    if (paren == std::string::npos || paren == 0 || line[0] < 'a' || line[0] > 'z') continue;
    const std::string name = line.substr(0, paren);
    ++count.ByName[name];
    if (name != "mmap" && name != "munmap" && name != "madvise" && name != "mprotect" && name != "brk") ++count.Calls;
  }
  for (const auto& [name, n] : count.ByName) count.Summary += name + " " + std::to_string(n) + "\n";
  return count;
}

TEST_F(HttpServer, FewSystemCallsPerRequest) {
  if (!test::HaveTool("strace")) GTEST_SKIP() << "strace missing";
  auto serve = [&](int Count, bool KeepAlive) {
    auto client = std::async(std::launch::async, [&] { return Requests(Port, Count, 16384, KeepAlive); });
    PumpUntil([&] { return client.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }, 30000);
    return client.get();
  };
  struct TCase {
    bool KeepAlive;
    int PerRequest;
  } cases[] = {{true, 6}, {false, 8}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.KeepAlive ? "keep-alive" : "new connection per request");
    ASSERT_TRUE(serve(20, c.KeepAlive));  // the file is open and cached, the loop warm
    constexpr int kRequests = 200;
    const TCallCount n = TraceCalls(Folder.Path(), [&] { return serve(kRequests, c.KeepAlive); });
    if (!n.Skipped.empty()) GTEST_SKIP() << n.Skipped;
    ASSERT_TRUE(n.WorkDone);
    auto byName = n.ByName;
    const std::string& summary = n.Summary;
    // Waiting for the next request counts too; the room above is for the
    // calls around attaching and detaching, once per run.
    EXPECT_LE(n.Calls, kRequests * c.PerRequest + 40) << summary;
    // A small file's bytes go out with the head, in one call.
    EXPECT_GE(byName["sendmsg"], kRequests) << summary;
    EXPECT_EQ(byName["sendfile"] + byName["writev"] + byName["sendto"], 0) << summary;
    // Nothing wakes the loop through its own event descriptor per request.
    EXPECT_LE(byName["write"], 20) << summary;
    // The open file is reused without looking at the disk again: its folder
    // tells of changes.
    EXPECT_LE(byName["newfstatat"] + byName["statx"] + byName["openat"] + byName["openat2"], 10) << summary;
    if (c.KeepAlive) {
      // None per request; the client's hang-up at the end may be seen before the
      // tracer lets go, and that one asks what is left to read.
      EXPECT_LE(byName["ioctl"], 1) << summary;
      // The connection's interest in the epoll set stays as it is between
      // requests: only its arrival and its end change the set.
      EXPECT_LE(byName["epoll_ctl"], 4) << summary;
    } else {
      // The connection is added to the set at most, and that is all: the
      // listener is not asked again per connection, and closing takes the
      // connection out.
      EXPECT_LE(byName["epoll_ctl"], kRequests + 10) << summary;
      EXPECT_LE(byName["getpeername"] + byName["setsockopt"] + byName["shutdown"], 10) << summary;
    }
    RecordProperty(c.KeepAlive ? "SystemCallsPerKeepAliveRequest" : "SystemCallsPerNewConnection",
                   std::to_string(static_cast<double>(n.Calls) / kRequests));
  }
}

TEST_F(HttpServer, RequestsThatCameWithTheirConnectionsAreAnsweredAtOnce) {
  // Connected and asked before the server's loop runs: each request is read
  // right after its connection is accepted, the connect event first.
  std::string events;
  Server->OnClientConnect = [&](TObject*, TObject*, uint16_t) {
    ++Connects;
    events += 'c';
  };
  Server->OnGetDocument = [&](TObject*, TObject*, THttpGetFlag&) { events += 'g'; };
  Server->OnHeadDocument = [&](TObject*, TObject*, THttpGetFlag&) { events += 'h'; };
  test::WriteText(Root + "/empty.txt", "");
  struct TAsk {
    std::string Request;
    std::string Later;  // sent only after the connection was accepted
    std::string Answer;  // the start of the answer
    std::string Body;
  } asks[] = {
      {"GET /big.txt HTTP/1.0\r\n\r\n", "", "HTTP/1.0 200 OK\r\n", test::ReadText(Root + "/big.txt")},
      {"HEAD /big.txt HTTP/1.0\r\n\r\n", "", "HTTP/1.0 200 OK\r\n", ""},
      {"GET /empty.txt HTTP/1.0\r\n\r\n", "", "HTTP/1.0 200 OK\r\n", ""},
      // Half a request: the read finds no line end, and the rest comes by the loop.
      {"GET /a/b.", "htm HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK\r\n", "bee"},
      {"GET /nothing HTTP/1.0\r\n\r\n", "", "HTTP/1.0 404 Not Found\r\n", ""},
      {"GET /a/b.htm HTTP/1.0\r\n\r\n", "", "HTTP/1.0 200 OK\r\n", "bee"},
  };
  std::vector<int> fds;
  for (const TAsk& a : asks) {
    const int fd = ConnectToServer(Port);
    ASSERT_GE(fd, 0);
    fds.push_back(fd);
    ASSERT_EQ(::send(fd, a.Request.data(), a.Request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(a.Request.size()));
  }
  ASSERT_TRUE(PumpUntil([&] { return Connects == static_cast<int>(std::size(asks)); }, 5000)) << events;
  // Every whole request was answered while its connection was being taken:
  // the next connection came only after it.
  EXPECT_EQ(events, "cgchcgccgcg");
  for (size_t i = 0; i < std::size(asks); ++i)
    if (!asks[i].Later.empty()) ::send(fds[i], asks[i].Later.data(), asks[i].Later.size(), MSG_NOSIGNAL);
  ASSERT_TRUE(PumpUntil([&] { return Server->ClientCount() == 0; }, 5000)) << Server->ClientCount();
  EXPECT_EQ(events, "cgchcgccgcgg");
  for (size_t i = 0; i < std::size(asks); ++i) {
    SCOPED_TRACE(asks[i].Request);
    const std::string got = ReadToEnd(fds[i]);
    ::close(fds[i]);
    EXPECT_EQ(got.substr(0, asks[i].Answer.size()), asks[i].Answer) << got;
    const size_t end = got.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos) << got;
    if (asks[i].Answer.find("404") == std::string::npos) {
      EXPECT_EQ(got.substr(end + 4), asks[i].Body);
    }
  }

  // On a kept connection, an answer without a body is not held back waiting
  // for one (the kernel would hold it for 200 ms).
  const int fd = ConnectToServer(Port);
  ASSERT_GE(fd, 0);
  auto client = std::async(std::launch::async, [fd] {
    const auto start = std::chrono::steady_clock::now();
    std::string pending, head, body;
    for (int i = 0; i < 5; ++i) {
      for (const char* r : {"HEAD /big.txt HTTP/1.0\r\nConnection: keep-alive\r\n\r\n",
                            "GET /empty.txt HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"}) {
        if (::send(fd, r, std::strlen(r), MSG_NOSIGNAL) < 0) return -1L;
        if (!ReadHead(fd, pending, head)) return -1L;
      }
    }
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count());
  });
  PumpUntil([&] { return client.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }, 20000);
  const long ms = client.get();
  ::close(fd);
  EXPECT_GE(ms, 0);
  EXPECT_LT(ms, 1000);  // ten answers held back would take two seconds
}

TEST_F(HttpServer, LargeFileToAStalledReaderAndChangedFilesOnOneConnection) {
  // Far more than the socket buffers hold: the answer waits on the reader.
  std::string large(8 << 20, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 2654435761u) >> 13);
  test::WriteText(Root + "/large.bin", large);
  // Small enough to be kept in memory and sent with its head.
  const std::string kept = large.substr(0, 60000);
  test::WriteText(Root + "/kept.bin", kept);
  std::promise<void> go;
  std::shared_future<void> goSeen = go.get_future().share();
  std::string failure;
  auto client = std::async(std::launch::async, [&]() -> bool {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    timeval tv{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(std::stoi(Port)));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    auto ask = [&](const std::string& Path) {
      const std::string r = "GET " + Path + " HTTP/1.0\r\nConnection: keep-alive\r\n\r\n";
      return ::send(fd, r.data(), r.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(r.size());
    };
    std::string pending, head, body;
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ask("/large.bin");
    goSeen.wait();  // the answer piles up meanwhile
    ok = ok && ReadAnswer(fd, pending, head, body);
    if (ok && body != large) failure = "large body differs, " + std::to_string(body.size()) + " bytes";
    // Asked for many times at once, more than the buffers hold: some
    // answers go out in part and wait for the reader.
    constexpr int kKeptAsks = 150;
    for (int i = 0; i < kKeptAsks && ok; ++i) ok = ask("/kept.bin");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (int i = 0; i < kKeptAsks && ok; ++i) {
      ok = ReadAnswer(fd, pending, head, body);
      if (ok && body != kept) failure += " kept.bin " + std::to_string(i) + " differs, " + std::to_string(body.size()) + " bytes";
    }
    // The same connection: a file rewritten, then removed, between requests.
    ok = ok && ask("/a/b.htm") && ReadAnswer(fd, pending, head, body);
    if (ok && body != "bee") failure += " first b.htm: " + body;
    test::WriteText(Root + "/a/b.htm", "changed");
    fs::last_write_time(Root + "/a/b.htm", fs::last_write_time(Root + "/a/b.htm") + std::chrono::seconds(5));
    ok = ok && ask("/a/b.htm") && ReadAnswer(fd, pending, head, body);
    if (ok && body != "changed") failure += " changed b.htm: " + body;
    fs::remove(Root + "/a/b.htm");
    ok = ok && ask("/a/b.htm") && ReadAnswer(fd, pending, head, body);
    if (ok && head.compare(0, 24, "HTTP/1.0 404 Not Found\r\n") != 0) failure += " removed b.htm: " + head;
    ::close(fd);
    return ok;
  });
  // While that answer is stuck, others are served.
  EXPECT_TRUE(PumpUntil([&] { return Server->ClientCount() == 1; }, 10000));
  const auto other = Curl(Url("/big.txt"));
  EXPECT_EQ(other.Output.substr(other.Output.find("\r\n\r\n") + 4), test::ReadText(Root + "/big.txt"));
  go.set_value();
  ASSERT_TRUE(PumpUntil([&] { return client.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; },
                        60000));
  EXPECT_TRUE(client.get()) << failure;
  EXPECT_EQ(failure, "");
}

// Reads a whole opened document through its descriptor; a small one's kept
// bytes must say the same (marked "kept differs" when they do not).
std::string ReadOpened(const THttpOpenDocument& Doc) {
  std::string out(static_cast<size_t>(Doc.Size), '\0');
  const ssize_t n = ::pread(Doc.File->Fd(), out.data(), out.size(), 0);
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  if (Doc.Size <= THttpDocRoot::kKeptBytesMax && (!Doc.Bytes || *Doc.Bytes != out)) return out + " (kept differs)";
  return out;
}

TEST(HttpDocRoot, ResolvesBeneathTheFolderAndNoticesChanges) {
  test::TScratchFolder folder{"docroot_"};
  const std::string root = folder.Path() + "/www";
  fs::create_directories(root + "/sub");
  fs::create_directories(folder.Path() + "/private");
  test::WriteText(root + "/a.txt", "one");
  test::WriteText(root + "/sub/index.html", "idx");
  test::WriteText(folder.Path() + "/private/secret.txt", "SECRET");
  fs::create_symlink(folder.Path() + "/private/secret.txt", root + "/out.txt");
  fs::create_symlink(root + "/a.txt", root + "/in.txt");  // even a link that stays inside
  fs::create_symlink(folder.Path() + "/private", root + "/dir");
  ::mkfifo((root + "/pipe").c_str(), 0600);
  THttpDocRoot docs(root);
  THttpOpenDocument d;
  for (const std::string path : {"/out.txt", "/in.txt", "/dir/secret.txt", "/../private/secret.txt", "/sub",
                                 "/pipe", "/missing", "/sub/%2e%2e/%2e%2e/private/secret.txt"})
    EXPECT_FALSE(docs.Open(path, "index.html", d)) << path;
  EXPECT_FALSE(docs.Open("/sub/", "../a.txt", d));  // a default document that climbs

  ASSERT_TRUE(docs.Open("/sub/", "index.html", d));
  EXPECT_EQ(d.Name, root + "/sub/index.html");
  EXPECT_EQ(ReadOpened(d), "idx");
  ASSERT_TRUE(docs.Open("/a.txt", "index.html", d));
  EXPECT_EQ(ReadOpened(d), "one");
  const int cachedFd = d.File->Fd();
  ASSERT_TRUE(docs.Open("/a.txt", "index.html", d));
  EXPECT_EQ(d.File->Fd(), cachedFd);  // unchanged: the same open file

  // Rewritten in place with another time, replaced, or swapped for a link:
  // each is noticed before the next answer.
  test::WriteText(root + "/a.txt", "two!");
  fs::last_write_time(root + "/a.txt", fs::last_write_time(root + "/a.txt") + std::chrono::seconds(5));
  ASSERT_TRUE(docs.Open("/a.txt", "index.html", d));
  EXPECT_EQ(ReadOpened(d), "two!");
  test::WriteText(root + "/new.txt", "three");
  fs::rename(root + "/new.txt", root + "/a.txt");
  ASSERT_TRUE(docs.Open("/a.txt", "index.html", d));
  EXPECT_EQ(ReadOpened(d), "three");
  // Rewritten through a name outside the folder (a hard link), so that no
  // folder of the document sees it.
  fs::create_hard_link(root + "/a.txt", folder.Path() + "/private/alias.txt");
  ASSERT_TRUE(docs.Open("/a.txt", "index.html", d));
  test::WriteText(folder.Path() + "/private/alias.txt", "four!!");
  ASSERT_TRUE(docs.Open("/a.txt", "index.html", d));
  EXPECT_EQ(d.Size, 6);
  EXPECT_EQ(ReadOpened(d), "four!!");
  fs::remove(root + "/a.txt");
  fs::create_symlink(folder.Path() + "/private/secret.txt", root + "/a.txt");
  EXPECT_FALSE(docs.Open("/a.txt", "index.html", d));
  fs::remove(root + "/a.txt");
  EXPECT_FALSE(docs.Open("/a.txt", "index.html", d));
}

TEST(HttpDocRoot, CachedDescriptorsAreGivenBackWhenDescriptorsRunOut) {
  test::TScratchFolder folder{"docroot_"};
  const std::string root = folder.Path() + "/www";
  fs::create_directories(root);
  for (int i = 0; i < 8; ++i) test::WriteText(root + "/f" + std::to_string(i) + ".txt", std::to_string(i));
  test::WriteText(root + "/late.txt", "late");
  THttpDocRoot docs(root);
  THttpOpenDocument d;
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(docs.Open("/f" + std::to_string(i) + ".txt", "", d));
  d = THttpOpenDocument{};  // only the cache holds them now
  // No descriptor above the lowest free one may be had.
  const int next = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(next, 0);
  ::close(next);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit low = old;
  low.rlim_cur = static_cast<rlim_t>(next);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  const bool opened = docs.Open("/late.txt", "", d);
  setrlimit(RLIMIT_NOFILE, &old);
  ASSERT_TRUE(opened);
  EXPECT_EQ(ReadOpened(d), "late");
}

TEST(HttpRequest, PathDecodingAndMapping) {
  struct TCase {
    std::string Path;
    bool Ok;
    std::vector<std::string> Segments;
  };
  for (const TCase& t : {TCase{"/a/b.htm", true, {"a", "b.htm"}}, TCase{"/a%20b/c", true, {"a b", "c"}},
                         TCase{"/./a//b/", true, {"a", "b"}}, TCase{"/..", false, {}}, TCase{"/a/%2e%2E", false, {}},
                         TCase{"/a\\..\\b", false, {}}, TCase{"/a%00b", false, {}}, TCase{"/a%4", false, {}},
                         TCase{"/a%g0", false, {}}, TCase{"/...", true, {"..."}}}) {
    std::vector<std::string> segs;
    bool folder = false;
    EXPECT_EQ(DecodeRequestPath(t.Path, segs, folder), t.Ok) << t.Path;
    if (t.Ok) {
      EXPECT_EQ(segs, t.Segments) << t.Path;
    }
  }
  EXPECT_EQ(JoinDocument("/srv/www", "/", "index.html"), "/srv/www/index.html");
  EXPECT_EQ(JoinDocument("/srv/www", "a/b.htm", "index.html"), "/srv/www/a/b.htm");
  EXPECT_EQ(DocumentContentType("x/PIC.JPEG"), "image/jpeg");
  EXPECT_EQ(DocumentContentType("x.y/noext"), "application/binary");
  EXPECT_EQ(HtmlEscape("<a href=\"x\">&'"), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;");
  THttpRequestHead h;
  ParseRequestLine("get /p?q=1?r  http/1.1 ", h);
  EXPECT_EQ(h.Method, "GET");
  EXPECT_EQ(h.Path, "/p");
  EXPECT_EQ(h.Params, "q=1?r");
  EXPECT_EQ(h.Version, "HTTP/1.1");
  EXPECT_EQ(ParseHeaderLine("Content-Length: 12x", h), hlMore);
  EXPECT_EQ(h.ContentLength, 0);  // a bad number is ignored
  ParseHeaderLine("CONNECTION:   keep-alive", h);
  EXPECT_EQ(h.Connection, "keep-alive");
  EXPECT_EQ(ParseHeaderLine("", h), hlComplete);
}

}  // namespace
}  // namespace kv
