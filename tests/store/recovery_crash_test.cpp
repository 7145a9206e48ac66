// Crash safety of the recovery store: a save or a clearing is cut at every credential-store
// call it makes, once by making that call fail and once by stopping right after it as a killed
// process would. Whatever happens, the next load gives the complete old record or the complete
// new one (none, for a clearing), and the next question can be stored.

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/memory/memory_credential_store.h"
#include "store/recovery_store.h"

namespace kolva::store {
namespace {

using platform::memory::MemoryCredentialStore;
using Snapshot = std::map<std::pair<std::string, std::string>, std::string>;

PendingRequest question(std::string text) {
  return {"qvt_live_token", JsonValue{{"conversationId", "c-1"},
                                      {"gameId", "g-1"},
                                      {"question", std::move(text)},
                                      {"requestId", "5d7e9a4c-1b2f-4c3d-8e9f-0a1b2c3d4e5f"}}};
}

void restore(MemoryCredentialStore& store, const Snapshot& snapshot) {
  for (const auto& [key, text] : snapshot) store.put(key.first, key.second, text);
}

struct Scenario {
  const char* name;
  std::optional<PendingRequest> old_record;
  PendingRequest new_record;
};

enum class Cut { fail, stop };

// A store holding `initial` whose call `k` fails, or after whose call `k` nothing happens, as
// in a process killed right then.
std::unique_ptr<MemoryCredentialStore> store_cut_at(const Snapshot& initial, std::size_t k,
                                                    Cut cut) {
  auto store = std::make_unique<MemoryCredentialStore>();
  restore(*store, initial);
  if (cut == Cut::fail) {
    store->fail_call(k);
  } else {
    store->stop_after(k);
  }
  return store;
}

const char* cut_name(Cut cut) {
  return cut == Cut::fail ? " fails" : " is the last";
}

TEST(RecoveryStoreCrashSafety, EveryCutLeavesTheOldOrTheNewRecordWhole) {
  const Scenario scenarios[] = {
      {"empty store, new record of 3 parts", std::nullopt, question(std::string(1200, 'q'))},
      {"2 parts replaced by 3", question(std::string(700, 'o')), question(std::string(1200, 'n'))},
      {"3 parts replaced by 1", question(std::string(1200, 'o')), question("short")},
  };
  std::size_t tried = 0;
  for (const auto& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    MemoryCredentialStore initial_store;
    if (scenario.old_record) {
      ASSERT_TRUE(save_pending_request(initial_store, *scenario.old_record).has_value());
    }
    const Snapshot initial = initial_store.snapshot();

    // The calls of an undisturbed save: the positions to cut at.
    MemoryCredentialStore probe;
    restore(probe, initial);
    ASSERT_TRUE(save_pending_request(probe, scenario.new_record).has_value());
    const auto calls = probe.calls();

    bool new_seen_after_stop = false;
    for (std::size_t k = 1; k <= calls.size(); ++k) {
      for (Cut cut : {Cut::fail, Cut::stop}) {
        SCOPED_TRACE(testing::Message() << "call " << k << cut_name(cut));
        const auto cut_store = store_cut_at(initial, k, cut);
        MemoryCredentialStore& store = *cut_store;
        const auto saved = save_pending_request(store, scenario.new_record);
        store.reset_calls();  // the next command, or the next start of the program

        const auto loaded = load_pending_request(store);
        ASSERT_TRUE(loaded.has_value()) << loaded.error().text();
        const bool is_old = *loaded == scenario.old_record;
        const bool is_new = *loaded == std::optional<PendingRequest>(scenario.new_record);
        ++tried;
        if (cut == Cut::fail) {
          // A reported failure keeps the old record; a reported success shows the new one.
          EXPECT_TRUE(saved ? is_new : is_old);
          if (calls[k - 1].operation == MemoryCredentialStore::Operation::write) {
            EXPECT_EQ(store.snapshot(), initial) << "a failed write leaves nothing behind";
          }
        } else {
          EXPECT_TRUE(is_old || is_new);
          // Once the new index is in place, no later cut brings the old record back.
          if (new_seen_after_stop) {
            EXPECT_TRUE(is_new);
          }
          new_seen_after_stop = new_seen_after_stop || is_new;
        }
      }
    }
    EXPECT_TRUE(new_seen_after_stop);
  }
  std::cout << "recovery store crash safety: tried " << tried << " cut points\n";
  RecordProperty("cut_points", static_cast<int>(tried));
  EXPECT_GT(tried, 0u);
}

TEST(RecoveryStoreCrashSafety, EveryCutOfAClearingLeavesTheRecordWholeOrGone) {
  const PendingRequest next = question("the next question");
  const std::pair<const char*, PendingRequest> records[] = {
      {"a record of 1 part", question("short")},
      {"a record of 3 parts", question(std::string(1200, 'o'))},
  };
  for (const auto& [name, record] : records) {
    SCOPED_TRACE(name);
    MemoryCredentialStore initial_store;
    ASSERT_TRUE(save_pending_request(initial_store, record).has_value());
    const Snapshot initial = initial_store.snapshot();

    MemoryCredentialStore probe;
    restore(probe, initial);
    ASSERT_TRUE(clear_pending_request(probe).has_value());
    const auto calls = probe.calls();

    bool gone_after_stop = false;
    for (std::size_t k = 1; k <= calls.size(); ++k) {
      for (Cut cut : {Cut::fail, Cut::stop}) {
        SCOPED_TRACE(testing::Message() << "call " << k << cut_name(cut));
        const auto cut_store = store_cut_at(initial, k, cut);
        MemoryCredentialStore& store = *cut_store;
        const auto cleared = clear_pending_request(store);
        store.reset_calls();

        // What the recovery prompt asks at the next start: the question or nothing, never a
        // damaged store that refuses every later question.
        const auto loaded = load_pending_request(store);
        ASSERT_TRUE(loaded.has_value()) << loaded.error().text();
        const bool is_kept = *loaded == std::optional<PendingRequest>(record);
        const bool is_gone = !loaded->has_value();
        EXPECT_TRUE(is_kept || is_gone);
        if (cut == Cut::fail) {
          EXPECT_EQ(cleared.has_value(), is_gone);
        } else {
          if (gone_after_stop) {
            EXPECT_TRUE(is_gone) << "once the index is gone, no later cut brings it back";
          }
          gone_after_stop = gone_after_stop || is_gone;
        }

        // The next hosted question is stored, and it is what loads afterwards.
        const auto saved = save_pending_request(store, next);
        ASSERT_TRUE(saved.has_value()) << saved.error().text();
        const auto reloaded = load_pending_request(store);
        ASSERT_TRUE(reloaded.has_value()) << reloaded.error().text();
        EXPECT_EQ(*reloaded, std::optional<PendingRequest>(next));
      }
    }
    EXPECT_TRUE(gone_after_stop);
  }
}

}  // namespace
}  // namespace kolva::store
