// The fake sign's web server as the download relies on it: an index page naming the files of the
// store, the store shared with the command link, and faults aimed at one path.

#include "sign/HttpClient.h"
#include "tests/httpdownload/DownloadFixture.h"

using fakesign::HttpFault;
using fakesign::HttpFaultSpec;

namespace {

class FakeSignHttpTest : public DownloadFixture {
protected:
    // GET of one target into a text; the status goes to *status.
    std::string fetch(const std::string& target, long* status = nullptr)
    {
        std::string body;
        const auto r = http::get(comm_->HTTPDAddress() + target, http::GetOptions{1000, IdleTimeoutMs},
                                 [&](const std::uint8_t* p, std::size_t n) { body.append(p, p + n); });
        if (status)
            *status = r.Status;
        return body;
    }
};

} // namespace

TEST_F(FakeSignHttpTest, IndexPageNamesTheFilesOfTheStoreThatTheCommandLinkDeletes)
{
    putFile("speed05.log", fakesign::Bytes(40, 1));
    putFile("health05.log", fakesign::Bytes(40, 2));
    long status = 0;
    std::string page = fetch("", &status);
    EXPECT_EQ(status, 200);
    EXPECT_NE(page.find("speed05.log"), std::string::npos) << page;
    EXPECT_NE(page.find("health05.log"), std::string::npos) << page;

    ASSERT_TRUE(comm_->DeleteRemoteFile("speed05.log"));
    page = fetch("");
    EXPECT_EQ(page.find("speed05.log"), std::string::npos) << page;
    EXPECT_NE(page.find("health05.log"), std::string::npos) << page;
    EXPECT_EQ(comm_->DownloadHTTPDFile("speed05.log", local("t.log")), 0);
    EXPECT_EQ(sign_.httpRequests(), (std::vector<std::string>{"/", "/", "/speed05.log"}));
}

TEST_F(FakeSignHttpTest, FixedIndexPageIsServedAsItIs)
{
    putFile("speed05.log", fakesign::Bytes(40, 1));
    sign_.modify([](fakesign::State& s) { s.IndexPage = "speed5.log speed07.log.bak"; });
    EXPECT_EQ(fetch(""), "speed5.log speed07.log.bak");
}

TEST_F(FakeSignHttpTest, FaultAimedAtOnePathForAFewRequests)
{
    putFile("speed.lo$", fakesign::Bytes(20, 1));
    putFile("health.lo$", fakesign::Bytes(30, 2));
    sign_.setHttpFault(HttpFaultSpec{.kind = HttpFault::Status, .status = 500, .onlyPath = "/health.lo$", .times = 1});

    long status = 0;
    EXPECT_EQ(fetch("speed.lo$", &status).size(), 20u);
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(fetch("health.lo$", &status).empty());
    EXPECT_EQ(status, 500);
    EXPECT_EQ(fetch("health.lo$", &status).size(), 30u); // the fault was used up
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(sign_.waitHttpClientsClosed());
}
