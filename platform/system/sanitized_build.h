// Whether this build runs under a sanitizer (address, thread or memory).
// Such a build brings its own allocator and starts slowly for reasons of its
// own: the start's page warmers leave it alone.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KV_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define KV_SANITIZED_BUILD 1
#endif
#endif
