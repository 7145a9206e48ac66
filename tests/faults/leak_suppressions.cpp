// libsecret and GIO leak a few bytes on some of their own failure paths (a D-Bus call to a
// keyring daemon that has gone), which LeakSanitizer would report as the test's. Stacks that pass
// through libsecret, and only those, are let pass; the full unwinding on every allocation lets
// LeakSanitizer see through GLib, which is built without frame pointers.

extern "C" const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0";
}

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libsecret-1.so\n";
}
