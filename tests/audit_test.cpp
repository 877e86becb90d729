/*
 * Checks the audit log on a real database: LogAudit writes entries and ListAuditEntries reads them
 * back, newest first. The actor is not passed in but comes from the `current_staff` setting at the
 * time of writing, so the order of MetaSet and LogAudit calls matters.
 */
#include "store/audit.h"

#include <gtest/gtest.h>

#include "base/json.h"
#include "store/settings.h"
#include "support/temp_dir.h"

namespace wk {
namespace {

class AuditTest : public test::RegisterTest {};

TEST_F(AuditTest, ActorIsTheCurrentStaffMemberElseKasse) {
  sql::Db db = Open();
  audit::LogAudit(db, "storno", "ohne Anmeldung");
  ASSERT_TRUE(db::MetaSet(db, "current_staff", "Anna"));
  audit::LogAudit(db, "storno", "angemeldet");
  ASSERT_TRUE(db::MetaSet(db, "current_staff", ""));
  audit::LogAudit(db, "storno", "leerer Name");
  auto list = audit::ListAuditEntries(db, 10);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 3u);
  // Index 0 is the entry written last. Each entry keeps the actor of its own moment, whatever the
  // setting became later.
  EXPECT_EQ((*list)[0].actor, "");  // an empty stored name stays empty
  EXPECT_EQ((*list)[1].actor, "Anna");
  EXPECT_EQ((*list)[2].actor, "Kasse");
  EXPECT_EQ((*list)[2].details, "ohne Anmeldung");
  EXPECT_EQ((*list)[2].at.substr((*list)[2].at.size() - 6), "+00:00");
}

TEST_F(AuditTest, DetailsAreCutTo400Characters) {
  sql::Db db = Open();
  std::string first400;
  // 100 rounds make 400 characters but 700 bytes. A cut at 400 bytes would end inside the "ä" of
  // round 58.
  for (int i = 0; i < 100; ++i) first400 += "ä€a ";  // 4 characters, 7 bytes
  std::string text = first400 + std::string(50, 'x');
  audit::LogAudit(db, "artikel_gelöscht", text);
  audit::LogAudit(db, "artikel_gelöscht", "kurz");
  auto list = audit::ListAuditEntries(db, 2);
  ASSERT_TRUE(list);
  EXPECT_EQ((*list)[1].details, first400);
  EXPECT_EQ((*list)[0].details, "kurz");
}

TEST_F(AuditTest, ListIsNewestFirstAndClamped) {
  sql::Db db = Open();
  ASSERT_TRUE(db.Exec("BEGIN"));
  // More rows than the upper limit of 500, so the clamp and not a lack of rows bounds the list.
  for (int i = 0; i < 600; ++i) audit::LogAudit(db, "inventur", std::to_string(i));
  ASSERT_TRUE(db.Exec("COMMIT"));
  const struct {
    int64_t asked;
    size_t got;
  } kCases[] = {{-5, 1}, {0, 1}, {1, 1}, {2, 2}, {200, 200}, {500, 500}, {1000, 500}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.asked);
    auto list = audit::ListAuditEntries(db, c.asked);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), c.got);
    EXPECT_EQ(list->front().details, "599");
  }
}

TEST_F(AuditTest, NullDetailsAreListedAsNullAndBadRowsSkipped) {
  sql::Db db = Open();
  // X'05' is a blob where the time should be text. That row is left out without failing the whole
  // list.
  ASSERT_TRUE(db.Exec(
      "INSERT INTO audit_log (at, actor, action, details) VALUES ('t1', 'Kasse', 'z_bon', NULL);"
      "INSERT INTO audit_log (at, actor, action, details) VALUES (X'05', 'Kasse', 'z_bon', "
      "'kaputt');"));
  auto list = audit::ListAuditEntries(db, 10);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  // Missing details stay in the JSON as an explicit null; the key is not dropped.
  EXPECT_EQ(DumpJson(audit::ToJson(list->front())),
            R"({"at":"t1","actor":"Kasse","action":"z_bon","details":null})");
}

TEST_F(AuditTest, FailedWriteIsSwallowed) {
  sql::Db db = Open();
  ASSERT_TRUE(db.Exec("DROP TABLE audit_log"));
  audit::LogAudit(db, "storno", "geht verloren");  // must neither crash nor report
  // Reading, unlike writing, does report the missing table.
  EXPECT_FALSE(audit::ListAuditEntries(db, 10));
}

}  // namespace
}  // namespace wk
