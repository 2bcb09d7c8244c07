#pragma once
// Stand-ins for pthread_create, for a pool's ThreadMaker
// (threads/thread_group.h): one that refuses every thread, and one that
// makes as many as ThreadsLeft says and then refuses, as a low limit of
// threads does.

#include <pthread.h>

#include <atomic>

int RefuseThread(pthread_t* thread, const pthread_attr_t* attr,
                 void* (*start)(void*), void* arg);

extern std::atomic<int> ThreadsLeft;
int RefuseAfterThreadsLeft(pthread_t* thread, const pthread_attr_t* attr,
                           void* (*start)(void*), void* arg);
