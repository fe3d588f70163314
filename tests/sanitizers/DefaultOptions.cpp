// Linked into every program of a sanitizer build (QUILLON_SANITIZE): the runtime reads
// these options before main, so a test run by hand from build-asan/ behaves as ./test's.
// A finding ends the program with its own exit status, so that a program that fails
// under a sanitizer is never mistaken for one that fails as intended (exit status 1).

extern "C" {

// No strict_string_checks: with it the strndup interceptor wants a NUL within the whole
// source, and the X keyboard library that Qt's xcb platform loads passes strndup a buffer
// that is only as long as the count it gives (legal), so the window under Xvfb would end
// in a false report before it opens.
const char* __asan_default_options()
{
    return "exitcode=86:detect_leaks=1:detect_stack_use_after_return=1";
}

const char* __ubsan_default_options()
{
    return "exitcode=86:print_stacktrace=1:halt_on_error=1";
}

const char* __lsan_default_options()
{
    return "exitcode=86";
}
}
