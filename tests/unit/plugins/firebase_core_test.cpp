// The firebase_core stand-in's registry of Firebase plugins.
#include "standins/firebase_core/flutter_firebase_plugin.h"

#include <gtest/gtest.h>

namespace {

// Adds nothing to the base class; the test tells its plugins apart by address alone.
class SomeFirebasePlugin : public FlutterFirebasePlugin {};

TEST(FlutterFirebasePluginRegistry, KeepsThePluginUnderItsExactChannelName) {
  SomeFirebasePlugin auth;
  SomeFirebasePlugin firestore;
  SomeFirebasePlugin replacement;
  RegisterFlutterFirebasePlugin("plugins.flutter.io/firebase_auth", &auth);
  RegisterFlutterFirebasePlugin("plugins.flutter.io/firebase_firestore", &firestore);

  EXPECT_EQ(FlutterFirebasePluginForChannel("plugins.flutter.io/firebase_auth"), &auth);
  EXPECT_EQ(FlutterFirebasePluginForChannel("plugins.flutter.io/firebase_firestore"), &firestore);
  // Near misses must find nothing: one name differs only in the case of a letter, the other lacks
  // its last letter, so neither case folding nor prefix matching would pass.
  EXPECT_EQ(FlutterFirebasePluginForChannel("plugins.flutter.io/Firebase_auth"), nullptr);
  EXPECT_EQ(FlutterFirebasePluginForChannel("plugins.flutter.io/firebase_aut"), nullptr);

  // A plugin registering again under its name replaces the earlier record.
  RegisterFlutterFirebasePlugin("plugins.flutter.io/firebase_auth", &replacement);
  EXPECT_EQ(FlutterFirebasePluginForChannel("plugins.flutter.io/firebase_auth"), &replacement);
  // Replacing one channel's record must leave the other's untouched, so the test looks it up again
  // afterwards.
  EXPECT_EQ(FlutterFirebasePluginForChannel("plugins.flutter.io/firebase_firestore"), &firestore);
}

}  // namespace
