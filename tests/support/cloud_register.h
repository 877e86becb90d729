// A register with its own data folder, an in-memory credential store and a fake cloud
// behind WENU_CLOUD_URL.
#pragma once
#include <gtest/gtest.h>

#include "base/json.h"
#include "cloud/sync.h"
#include "support/fake_cloud.h"
#include "support/messages.h"
#include "support/sale_fixture.h"

namespace wk::test {

class CloudRegisterTest : public SaleTest {
 protected:
  void SetUp() override {
    SaleTest::SetUp();
    ASSERT_TRUE(cloud_.running());
  }
  // Paired with the fake cloud's default venue and token.
  void PairDirectly(const std::string& venue = "venue-1", const std::string& token = "token-1") {
    Meta("venue_id", venue);
    ASSERT_TRUE(sync::StoreDeviceToken(&secrets_, token));
  }
  bool Paired() { return sync::LoadDeviceToken(db_, &secrets_).has_value(); }
  std::string MetaOr(const std::string& key, const std::string& missing = "<none>");
  // Bodies of the logged requests to one path, parsed.
  std::vector<Json> Bodies(const std::string& target) {
    std::vector<Json> out;
    for (const auto& e : cloud_.Log())
      if (e["target"] == target) out.push_back(Json::parse(e["body"].get<std::string>()));
    return out;
  }
  size_t Requests() { return cloud_.Log().size(); }

  FakeCloud cloud_;
  CloudUrl url_{cloud_.Url()};
};

}  // namespace wk::test
