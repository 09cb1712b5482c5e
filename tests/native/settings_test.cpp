// The settings overrides from the environment: what the page and the probes get, and overrides
// that are not text at all.
#include "settings.h"

#include <cstdlib>

#include <gtest/gtest.h>

using namespace ovrel;

namespace {

// This list drives both the clearing around each test and the loop of refusals below, so a
// variable left out would leak in from the caller's shell and go untested there.
const char* const kVars[] = {"OVREL_PUBLIC_IP_URL", "OVREL_API", "OVREL_EXPLORER", "OVREL_COORD", "OVREL_HWMON_DIR",
                             "OVREL_NVIDIA_SMI"};

// Sets the overrides for one test and puts the environment back afterwards.
struct Environment {
    // Clearing at the start as well keeps overrides set in the shell that runs the tests from
    // changing the expected defaults.
    Environment() {
        for (const char* v : kVars) ::unsetenv(v);
    }
    ~Environment() {
        for (const char* v : kVars) ::unsetenv(v);
    }
    // The last argument makes setenv replace an existing value, which the refusal test needs when
    // it sets OVREL_API twice.
    void set(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }
};

}  // namespace

TEST(Settings, OverridesReachThePageAndTheProbe) {
    Environment env;
    auto plain = Settings::from_environment();
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->public_ip_url, kDefaultPublicIpUrl);
    EXPECT_EQ(plain->page_overrides, nlohmann::json::object());
    EXPECT_EQ(plain->hwmon_dir, "/sys/class/drm");
    EXPECT_EQ(plain->nvidia_smi, "nvidia-smi");

    env.set("OVREL_API", "http://127.0.0.1:1/api");
    // The bytes C3 A9 are a valid two-byte UTF-8 character, so text beyond ASCII must arrive
    // unchanged.
    env.set("OVREL_COORD", "http://127.0.0.1:2/caf\xC3\xA9");
    env.set("OVREL_EXPLORER", "");
    env.set("OVREL_PUBLIC_IP_URL", "http://127.0.0.1:3/");
    env.set("OVREL_HWMON_DIR", "/tmp/cards");
    env.set("OVREL_NVIDIA_SMI", "/opt/tool");
    auto s = Settings::from_environment();
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->public_ip_url, "http://127.0.0.1:3/");
    EXPECT_EQ(s->hwmon_dir, "/tmp/cards");
    EXPECT_EQ(s->nvidia_smi, "/opt/tool");
    // The page's keys lose the OVREL_ prefix, and EXPLORER is missing because its value was set
    // but empty.
    EXPECT_EQ(s->page_overrides, (nlohmann::json{{"API", "http://127.0.0.1:1/api"},
                                                 {"COORD", "http://127.0.0.1:2/caf\xC3\xA9"}}))
        << "an empty override is no override";
    EXPECT_EQ(s->page_overrides.count("HWMON_DIR"), 0u) << "the sensors' places are the desktop side's own";
}

TEST(Settings, AnOverrideThatIsNotUtf8IsRefusedByName) {
    for (const char* name : kVars) {
        // Three ways to be invalid: FF never occurs in UTF-8, C3 lacks its continuation byte, and
        // ED A0 80 encodes the surrogate U+D800, which UTF-8 forbids.
        for (const std::string& bad : {std::string("http://127.0.0.1:1/\xFF"), std::string("\xC3"),
                                       std::string("\xED\xA0\x80")}) {
            // A fresh environment in each round means just one variable is bad, so the error can
            // name no other.
            Environment env;
            env.set("OVREL_API", "http://127.0.0.1:1/");
            env.set(name, bad);
            auto s = Settings::from_environment();
            ASSERT_FALSE(s) << name;
            EXPECT_EQ(s.error(), std::string("the environment variable ") + name + " is not valid UTF-8");
        }
    }
}
