/*
 * Both functions refuse by returning EAGAIN; the atomic decrement keeps two concurrent callers
 * from taking the same remaining thread.
 */
#include "support/refused_threads.h"

#include <cerrno>

int RefuseThread(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) {
  return EAGAIN;
}

std::atomic<int> ThreadsLeft{0};

int RefuseAfterThreadsLeft(pthread_t* thread, const pthread_attr_t* attr,
                           void* (*start)(void*), void* arg) {
  if (ThreadsLeft-- <= 0) return EAGAIN;
  return pthread_create(thread, attr, start, arg);
}
