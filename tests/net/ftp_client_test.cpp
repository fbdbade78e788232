// The FTP client against pyftpdlib on loopback.
#include "net/ftp_client.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "platform/ui/message_window.h"
#include "support/temp_files.h"
#include "net/peer_servers.h"

namespace kv {
namespace {

// Serves Root for user kv/secret with a three-line banner; prints its port. With a
// second argument PASV is answered 200 where pyftpdlib says 227.
const char* kFtpServer = R"(
import sys, logging
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
logging.disable(logging.CRITICAL)
a = DummyAuthorizer()
a.add_user('kv', 'secret', sys.argv[1], perm='elradfmwMT')
class H(FTPHandler):
    authorizer = a
    banner = 'second banner line'
    def handle(self):
        # A multi-line greeting with a line inside that begins with digits.
        self.push('220-Kavrelin test server\r\n123 not the end\r\n')
        FTPHandler.handle(self)
    def respond(self, resp, *args, **kw):
        if len(sys.argv) > 2 and resp.startswith('227 '):
            resp = '200 ' + resp[4:]
        FTPHandler.respond(self, resp, *args, **kw)
s = FTPServer(('127.0.0.1', 0), H)
print(s.socket.getsockname()[1], flush=True)
s.serve_forever()
)";

// Each test gets a fresh pyftpdlib server serving Root, plus a 300000-byte local file, Local,
// filled with random bytes to upload and compare against. Port holds the server's port as text,
// and Log collects every line the client displays.
class FtpClientTest : public test::TTempFolderTest {
 protected:
  // The base SetUp runs first because Dir, used for Root and Local, comes from it. A skip here
  // means the test body never runs.
  void SetUp() override {
    test::TTempFolderTest::SetUp();
    if (!test::HavePythonModule("pyftpdlib")) GTEST_SKIP() << "pyftpdlib not installed";
    Root = Dir + "root";
    std::filesystem::create_directories(Root + "/sub");
    // Only Root is passed after the script, so the server answers PASV with its usual 227 reply.
    ASSERT_TRUE(Server.Start({test::kSystemPython, "-c", kFtpServer, Root}));
    // The script prints its listening port before it starts serving, so the first line of output
    // is the port. It is kept as a string because SetPort takes it that way.
    Port = Server.FirstLine();
    Local = Dir + "frame.bin";
    Data.resize(300000);
    // A fixed seed makes Data the same on every run, so a failure can be repeated.
    std::mt19937 rng(5);
    for (auto& b : Data) b = uint8_t(rng());
    test::WriteBytes(Local, Data);
  }
  // Tests call this for every client so that all of them reach the same server with the same login
  // and a 20 second limit. OnDisplay lines carry "> " for sent commands and "< " for replies,
  // which later searches of Log depend on.
  void Configure(TFtpClient& C, bool Passive) {
    C.SetHostName("127.0.0.1");
    C.SetPort(Port);
    C.SetUserName("kv");
    C.SetPassWord("secret");
    C.SetPassive(Passive);
    C.SetTimeout(20);
    C.OnDisplay = [this](TObject*, std::string& M) { Log += M + "\n"; };
  }
  // The && stops at the first failing step, so USER is never sent if Open fails.
  bool Login(TFtpClient& C) { return C.Open() && C.User() && C.Pass(); }

  test::TPeerProcess Server;
  std::string Root, Port, Local, Log;
  std::vector<uint8_t> Data;
};

// The webcam's sequence: upload under a temporary name, then rename over the final one.
TEST_F(FtpClientTest, UploadRenameAndChangeFolderPassiveAndActive) {
  // Each transfer mode gets its own client, so the passive pass leaves no state behind for the
  // active pass.
  for (bool passive : {true, false}) {
    TFtpClient c(nullptr);
    Configure(c, passive);
    ASSERT_TRUE(Login(c)) << c.ErrorMessage() << Log;
    c.SetHostDirName("sub");
    // "sub" was created under Root in SetUp, so Pwd must report "/sub".
    ASSERT_TRUE(c.Cwd()) << c.ErrorMessage();
    ASSERT_TRUE(c.Pwd());
    EXPECT_EQ(c.DirResult(), "/sub");
    ASSERT_TRUE(c.TypeBinary()) << c.ErrorMessage();
    // The upload goes to a temporary name first. Rename then moves HostFileName to LocalFileName,
    // which is why LocalFileName is set to the final name before Rename is called.
    c.SetHostFileName("frame.binp");
    c.SetLocalFileName(Local);
    ASSERT_TRUE(c.Put()) << passive << ' ' << c.ErrorMessage() << Log;
    // ByteCount should equal every byte of the local file, 300000.
    EXPECT_EQ(c.ByteCount(), int64_t(Data.size()));
    c.SetLocalFileName("frame.bin");
    ASSERT_TRUE(c.Rename()) << c.ErrorMessage();
    c.SetHostFileName("frame.bin");
    ASSERT_TRUE(c.Size());
    EXPECT_EQ(c.SizeResult(), int64_t(Data.size()));
    ASSERT_TRUE(c.Quit()) << c.ErrorMessage();
    EXPECT_FALSE(c.Connected());
    EXPECT_EQ(test::ReadBytes(Root + "/sub/frame.bin"), Data) << passive;
    EXPECT_FALSE(std::filesystem::exists(Root + "/sub/frame.binp"));
    // Removing the file lets the second pass check again that the rename left exactly one file.
    std::filesystem::remove(Root + "/sub/frame.bin");
  }
  // Both banner lines were read as one reply.
  EXPECT_NE(Log.find("second banner line"), std::string::npos);
}

TEST_F(FtpClientTest, PassiveModeTakesAReplyOf200) {
  test::TPeerProcess other;
  // The extra "pasv200" argument makes the script rewrite the 227 reply to PASV into a 200 reply.
  // Overwriting Port points Configure at this second server instead of the fixture's.
  ASSERT_TRUE(other.Start({test::kSystemPython, "-c", kFtpServer, Root, "pasv200"}));
  Port = other.FirstLine();
  TFtpClient c(nullptr);
  Configure(c, true);
  c.SetHostFileName("pasv.bin");
  c.SetLocalFileName(Local);
  ASSERT_TRUE(Login(c)) << c.ErrorMessage() << Log;
  ASSERT_TRUE(c.TypeBinary()) << c.ErrorMessage();
  ASSERT_TRUE(c.Put()) << c.ErrorMessage() << Log;
  // The rewritten reply keeps pyftpdlib's text after the code, so the log shows a 200 reply that
  // still carries the passive address.
  EXPECT_NE(Log.find("< 200 Entering passive mode"), std::string::npos) << Log;
  EXPECT_EQ(test::ReadBytes(Root + "/pasv.bin"), Data);
  EXPECT_TRUE(c.Quit());
}

TEST_F(FtpClientTest, DownloadAndFullPut) {
  TFtpClient c(nullptr);
  Configure(c, true);
  c.SetHostDirName("sub");
  c.SetHostFileName("full.bin");
  c.SetLocalFileName(Local);
  // FullPut logs in, changes to HostDirName, stores the file and quits in one call, so the client
  // ends up disconnected.
  ASSERT_TRUE(c.FullPut()) << c.ErrorMessage() << Log;
  EXPECT_FALSE(c.Connected());
  // The caller sees the transfer's reply, not QUIT's.
  EXPECT_EQ(c.StatusCode(), 226) << c.LastResponse();
  ASSERT_EQ(test::ReadBytes(Root + "/sub/full.bin"), Data);

  const std::string back = Dir + "back.bin";
  c.SetLocalFileName(back);
  // The same client is used again after FullPut quit, so FullGet must connect and log in again by
  // itself.
  ASSERT_TRUE(c.FullGet()) << c.ErrorMessage() << Log;
  EXPECT_EQ(test::ReadBytes(back), Data);
}

TEST_F(FtpClientTest, FailuresEndTheRequestWithTheReplyCode) {
  TFtpClient c(nullptr);
  Configure(c, true);
  c.SetPassWord("wrong");
  // With a bad password, Connect fails on the PASS reply, and the code 530 appears both in
  // RequestResult and at the start of ErrorMessage.
  EXPECT_FALSE(c.Connect());
  EXPECT_EQ(c.RequestResult(), 530);
  EXPECT_EQ(c.ErrorMessage().substr(0, 3), "530");
  c.Abort();

  // A failing step inside FullPut still quits; the step's code is reported.
  TFtpClient f(nullptr);
  Configure(f, true);
  // The CWD to a folder that does not exist fails with 550. The test expects FullPut to stop
  // before STOR but still send QUIT.
  f.SetHostDirName("missing");
  f.SetHostFileName("x.bin");
  f.SetLocalFileName(Local);
  // Clearing Log means the searches below only see this client's lines.
  Log.clear();
  EXPECT_FALSE(f.FullPut());
  EXPECT_EQ(f.RequestResult(), 550);
  EXPECT_NE(Log.find("> QUIT"), std::string::npos);
  EXPECT_EQ(Log.find("> STOR"), std::string::npos);

  TFtpClient r(nullptr);
  Configure(r, true);
  ASSERT_TRUE(Login(r));
  r.SetHostFileName("nothing-here");
  r.SetLocalFileName("other");
  // Renaming a host file that does not exist must fail with the server's 550.
  EXPECT_FALSE(r.Rename());
  EXPECT_EQ(r.RequestResult(), 550);
  // A missing local file fails before anything is sent.
  r.SetLocalFileName(Dir + "no-such-file");
  r.SetHostFileName("y.bin");
  // The failure comes from the local side, yet it is still reported with code 426 and the local
  // path.
  EXPECT_FALSE(r.Put());
  EXPECT_EQ(r.ErrorMessage(), "426 Unable to open local file " + Dir + "no-such-file");
  // A Put that failed locally leaves the control connection usable.
  EXPECT_TRUE(r.Quit());
}

// A name with a line break would smuggle a second command (here DELE) to the server.
TEST_F(FtpClientTest, LineBreaksInNamesAreRefused) {
  test::WriteText(Root + "/keep.txt", "precious");
  TFtpClient c(nullptr);
  Configure(c, true);
  ASSERT_TRUE(Login(c));
  // CRLF, a lone LF and a lone CR are each tried, because any one of them could end the command
  // line early. If any of them got through, the DELE would remove keep.txt, and the final check
  // would fail.
  for (const char* evil : {"a\r\nDELE keep.txt", "a\nDELE keep.txt", "a\rDELE keep.txt"}) {
    c.SetHostDirName(evil);
    EXPECT_FALSE(c.Cwd());
    c.SetHostFileName(evil);
    c.SetLocalFileName(Local);
    EXPECT_FALSE(c.Put());
    EXPECT_FALSE(c.Dele());
    c.SetLocalFileName(evil);
    // RenameTo takes its new name from LocalFileName, so the unsafe name is set there.
    EXPECT_FALSE(c.RenameTo());
  }
  ASSERT_TRUE(c.Quit());
  EXPECT_EQ(test::ReadText(Root + "/keep.txt"), "precious");
}

// Reads fine until a given offset, then fails like a disk error.
class TFailingStream : public TMemoryStream {
 public:
  // The byte offset at which reads start to throw.
  int64_t FailAt = 0;
  // Each read is cut short at FailAt, and the call after that throws. For example, with FailAt
  // 100000, position 98000 and Count 4096, the read returns 2000 bytes, and the next call throws
  // EReadError.
  int32_t Read(void* Buffer, int32_t Count) override {
    if (Position() >= FailAt) throw EReadError("Read error");
    return TMemoryStream::Read(Buffer, int32_t(std::min<int64_t>(Count, FailAt - Position())));
  }
};

// A broken-off upload must never be reported as a success: the webcam would
// rename the truncated file over the last good frame.
TEST_F(FtpClientTest, AbortedOrFailedUploadsNeverSucceed) {
  for (bool passive : {true, false}) {
    {
      TFtpClient c(nullptr);
      Configure(c, passive);
      ASSERT_TRUE(Login(c));
      c.SetHostFileName("aborted.bin");
      c.SetLocalFileName(Local);
      // Once more than 50000 bytes have been counted, the callback asks for an abort. Put must
      // then fail with 426 rather than report a partial file as stored.
      c.OnProgress = [](TObject*, int64_t Count, bool& Abort) { Abort = Count > 50000; };
      EXPECT_FALSE(c.Put()) << passive;
      EXPECT_EQ(c.RequestResult(), 426);
      EXPECT_NE(c.ErrorMessage().find("aborted"), std::string::npos) << c.ErrorMessage();
    }
    {
      TFtpClient c(nullptr);
      Configure(c, passive);
      ASSERT_TRUE(Login(c));
      TFailingStream s;
      s.WriteBuffer(Data.data(), int32_t(Data.size()));
      s.SetPosition(0);
      // The stream fails after 100000 of the 300000 bytes, partway through the upload.
      s.FailAt = 100000;
      c.SetLocalStream(&s);
      c.SetHostFileName("broken.bin");
      EXPECT_FALSE(c.Put()) << passive;
      EXPECT_EQ(c.RequestResult(), 426);
      EXPECT_NE(c.ErrorMessage().find("Error reading local file"), std::string::npos) << c.ErrorMessage();
      // s is destroyed before c, because locals are destroyed in reverse order. Clearing the
      // stream first leaves c holding no pointer to a destroyed stream.
      c.SetLocalStream(nullptr);
    }
  }
}

// The same upload through a SOCKS 5 proxy, without and with a user code.
TEST_F(FtpClientTest, UploadThroughSocks5Proxy) {
  if (!std::filesystem::exists("/usr/bin/microsocks")) GTEST_SKIP() << "microsocks not installed";
  for (bool auth : {false, true}) {
    // Each pass gets a new port and a new proxy, so the pass without a login and the pass with one
    // do not share a proxy.
    const std::string port = std::to_string(test::FreePort());
    test::TPeerProcess proxy, ready;
    // "echo started" gives the process a first line of output. exec turns the shell into
    // microsocks, and microsocks' own output is thrown away.
    const std::string cmd = "echo started; exec /usr/bin/microsocks -i 127.0.0.1 -p " + port +
                            (auth ? " -u cam -P pw" : "") + " >/dev/null 2>&1";
    ASSERT_TRUE(proxy.Start({"/bin/sh", "-c", cmd}));
    // The client only connects once the proxy is ready.
    ASSERT_TRUE(test::WaitForPort(ready, port));
    TFtpClient c(nullptr);
    Configure(c, false);
    c.SetConnectionType(ftpSocks5);
    // Choosing SOCKS 5 switches the client to passive mode even though Configure asked for active
    // mode.
    EXPECT_TRUE(c.Passive());
    c.SetSocksServer("127.0.0.1");
    c.SetSocksPort(port);
    if (auth) {
      c.SetSocksUserCode("cam");
      c.SetSocksPassword("pw");
    }
    c.SetHostFileName(auth ? "socks-auth.bin" : "socks.bin");
    c.SetLocalFileName(Local);
    ASSERT_TRUE(c.FullPut()) << auth << ' ' << c.ErrorMessage() << Log;
    // HostFileName is read back so the check uses the same name the upload used.
    EXPECT_EQ(test::ReadBytes(Root + "/" + c.HostFileName()), Data);
  }
}

// A server that, after PORT, has a process on another local address connect to
// the data port first and offer its own bytes; the server's own connection follows.
const char* kRacedServer = R"(
import socket, sys
l = socket.socket()
l.bind(('127.0.0.1', 0))
l.listen()
print(l.getsockname()[1], flush=True)
c, _ = l.accept()
f = c.makefile('rb')
def say(t): c.sendall((t + '\r\n').encode())
say('220 ready')
port = None
for raw in f:
    cmd = raw.decode().strip()
    verb = cmd.split(' ')[0].upper()
    if verb == 'USER': say('331 password')
    elif verb == 'PASS': say('230 in')
    elif verb == 'PORT':
        n = cmd[5:].split(',')
        port = int(n[4]) * 256 + int(n[5])
        say('200 ok')
    elif verb == 'RETR':
        say('150 sending')
        # Is the data port reachable through another local address?
        other = socket.socket()
        try:
            other.connect(('127.0.0.2', port))
            reach = 'reachable'
        except OSError:
            reach = 'unreachable'
        other.close()
        evil = socket.socket()
        evil.bind(('127.0.0.2', 0))
        evil.connect(('127.0.0.1', port))
        try: evil.sendall(b'INTRUDER')
        except OSError: pass
        evil.close()
        good = socket.create_connection(('127.0.0.1', port), source_address=('127.0.0.1', 0))
        good.sendall(b'the real file')
        good.close()
        say('226 done, data port ' + reach + ' elsewhere')
    elif verb == 'QUIT':
        say('221 bye')
        break
    else: say('500 unknown')
)";

TEST(FtpActiveMode, DataConnectionFromAnotherAddressIsTurnedAway) {
  test::TScratchFolder tmp;
  test::TPeerProcess server;
  ASSERT_TRUE(server.Start({test::kSystemPython, "-c", kRacedServer}));
  TFtpClient c(nullptr);
  c.SetHostName("127.0.0.1");
  c.SetPort(server.FirstLine());
  c.SetUserName("kv");
  c.SetPassWord("secret");
  c.SetPassive(false);
  c.SetTimeout(20);
  std::string log;
  c.OnDisplay = [&](TObject*, std::string& M) { log += M + "\n"; };
  // Connect also logs in here, since Get follows with no separate User or Pass call.
  ASSERT_TRUE(c.Connect()) << c.ErrorMessage();
  const std::string local = tmp.Path() + "/got.bin";
  c.SetHostFileName("f");
  c.SetLocalFileName(local);
  ASSERT_TRUE(c.Get()) << c.ErrorMessage() << log;
  // Only the connection from the server's own address may supply the file, so the intruder's bytes
  // must not appear.
  EXPECT_EQ(test::ReadText(local), "the real file");
  EXPECT_NE(log.find("127.0.0.2 refused"), std::string::npos) << log;
  // This reply text shows that the client's data port could not be reached through another local
  // address.
  EXPECT_NE(log.find("data port unreachable elsewhere"), std::string::npos) << log;
  EXPECT_TRUE(c.Quit());
}

// The user's file is replaced only by a download that went through.
TEST_F(FtpClientTest, FailedDownloadsKeepTheLocalFile) {
  const std::string mine = Dir + "mine.bin";
  const std::vector<uint8_t> old(1000, 7);
  // Dir should hold exactly two regular files, frame.bin and mine.bin, so any temporary or partial
  // download file left behind makes this false.
  auto onlyMine = [&] {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(Dir)) n += e.is_regular_file();
    return n == 2;  // frame.bin and mine.bin: no temporary file left behind
  };
  for (bool passive : {true, false}) {
    // mine.bin is reset to 1000 bytes of 7 on each pass, so each pass checks against known old
    // contents.
    test::WriteBytes(mine, old);
    TFtpClient c(nullptr);
    Configure(c, passive);
    ASSERT_TRUE(Login(c));
    c.SetHostFileName("missing.bin");
    c.SetLocalFileName(mine);
    EXPECT_FALSE(c.Get());
    EXPECT_EQ(c.RequestResult(), 550);
    EXPECT_EQ(test::ReadBytes(mine), old) << passive;
    EXPECT_TRUE(onlyMine());
  }
  // A transfer cut off by the server's end.
  std::vector<uint8_t> big(8 << 20);
  std::mt19937 rng(9);
  for (auto& b : big) b = uint8_t(rng());
  test::WriteBytes(Root + "/big.bin", big);
  {
    TFtpClient c(nullptr);
    Configure(c, true);
    ASSERT_TRUE(Login(c));
    c.SetHostFileName("big.bin");
    c.SetLocalFileName(mine);
    c.OnProgress = [&](TObject*, int64_t Count, bool&) {
      // This stops the fixture's server while data is still arriving. The client must see the
      // transfer as failed with some nonzero code and keep the old local file.
      if (Count > 100000) Server.Stop();
    };
    EXPECT_FALSE(c.Get());
    EXPECT_NE(c.RequestResult(), 0);
    EXPECT_EQ(test::ReadBytes(mine), old);
    EXPECT_TRUE(onlyMine());
  }
}

TEST_F(FtpClientTest, DownloadReplacesTheLocalFileWhole) {
  test::WriteBytes(Root + "/remote.bin", Data);
  const std::string mine = Dir + "mine.bin";
  // The local file, 500000 bytes, is longer than the 300000 that arrive. An exact match afterwards
  // shows that no tail of the old file remains.
  test::WriteText(mine, std::string(500000, 'x'));  // longer than what comes
  TFtpClient c(nullptr);
  Configure(c, false);
  ASSERT_TRUE(Login(c));
  ASSERT_TRUE(c.TypeBinary());
  c.SetHostFileName("remote.bin");
  c.SetLocalFileName(mine);
  ASSERT_TRUE(c.Get()) << c.ErrorMessage() << Log;
  EXPECT_EQ(test::ReadBytes(mine), Data);
  EXPECT_TRUE(c.Quit());
}

// A refused line must read as a failure even after a request that succeeded.
TEST_F(FtpClientTest, RefusedCommandsCarryAnErrorCode) {
  TFtpClient c(nullptr);
  Configure(c, true);
  ASSERT_TRUE(Login(c));
  const std::string evil = "x\r\nDELE keep.txt";
  struct TCase {
    const char* Name;
    std::function<bool()> Run;
  };
  const TCase cases[] = {
      {"DELE", [&] { c.SetHostFileName(evil); return c.Dele(); }},
      {"MKD", [&] { c.SetHostFileName(evil); return c.Mkd(); }},
      {"QUOTE", [&] { c.SetLocalFileName(evil); return c.Quote(); }},
      {"USER", [&] { c.SetUserName(evil); return c.User(); }},
      {"PASS", [&] { c.SetPassWord(evil); return c.Pass(); }},
      {"RETR", [&] { c.SetHostFileName(evil); c.SetLocalFileName(Dir + "never.bin"); return c.Get(); }},
  };
  // Each case starts right after a Pwd that succeeded and left RequestResult at 0. So the 501
  // checked below must come from refusing the line, not from an earlier reply.
  for (const auto& k : cases) {
    ASSERT_TRUE(c.Pwd());
    ASSERT_EQ(c.RequestResult(), 0);
    EXPECT_FALSE(k.Run()) << k.Name;
    EXPECT_EQ(c.RequestResult(), 501) << k.Name;
    EXPECT_EQ(c.ErrorMessage().substr(0, 4), "501 ") << k.Name;
  }
  // Reported the same way to a caller who takes errors as events.
  c.OnError = [](TObject*, std::string&) {};
  ASSERT_TRUE(c.Pwd());
  c.SetLocalFileName(evil);
  EXPECT_FALSE(c.Quote());
  EXPECT_EQ(c.RequestResult(), 501);
  // The refused RETR in the cases above must not create the local file.
  EXPECT_FALSE(std::filesystem::exists(Dir + "never.bin"));
}

// RestartGet goes on where the local copy ends unless told otherwise.
TEST_F(FtpClientTest, RestartGetResumesAtTheLocalSize) {
  test::WriteBytes(Root + "/remote.bin", Data);
  const std::string mine = Dir + "part.bin";
  for (bool automatic : {true, false}) {
    // Each pass starts from the first 1000 bytes of Data. In the automatic pass, the ResumeAt of 0
    // becomes the local size, 1000, so ByteCount is 300000 minus 1000, or 299000. With
    // ftpNoAutoResumeAt, the given 250 is kept, so 299750 bytes arrive, and the file still ends up
    // equal to Data.
    test::WriteBytes(mine, std::vector<uint8_t>(Data.begin(), Data.begin() + 1000));
    TFtpClient c(nullptr);
    Configure(c, true);
    if (!automatic) c.SetOptions(TFtpOptions{ftpAcceptLF, ftpNoAutoResumeAt});
    ASSERT_TRUE(Login(c));
    ASSERT_TRUE(c.TypeBinary());
    c.SetHostFileName("remote.bin");
    c.SetLocalFileName(mine);
    c.SetResumeAt(automatic ? 0 : 250);
    ASSERT_TRUE(c.RestartGet()) << c.ErrorMessage() << Log;
    EXPECT_EQ(c.ResumeAt(), automatic ? 1000 : 250);
    EXPECT_EQ(test::ReadBytes(mine), Data) << automatic;
    EXPECT_EQ(c.ByteCount(), int64_t(Data.size()) - c.ResumeAt());
    EXPECT_TRUE(c.Quit());
  }
}

TEST_F(FtpClientTest, SilentServerTimesOut) {
  test::TPeerProcess silent;
  // The script accepts the connection but never sends a greeting, so Open waits for a banner that
  // never comes.
  ASSERT_TRUE(silent.Start({test::kSystemPython, "-c",
                            "import socket,time\ns=socket.socket()\ns.bind(('127.0.0.1',0))\ns.listen()\n"
                            "print(s.getsockname()[1],flush=True)\nc=s.accept()\ntime.sleep(60)"}));
  TFtpClient c(nullptr);
  Configure(c, true);
  c.SetPort(silent.FirstLine());
  // With a one-second limit, Open must give up with "426 Timeout" well within the ten seconds
  // checked below.
  c.SetTimeout(1);
  const uint64_t start = TickCount64();
  EXPECT_FALSE(c.Open());
  EXPECT_EQ(c.ErrorMessage(), "426 Timeout");
  EXPECT_LT(TickCount64() - start, 10000u);  // a one-second time-out, with room for a loaded machine
}

}  // namespace
}  // namespace kv
