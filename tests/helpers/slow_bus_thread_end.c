/* Preloaded into a desktop-view process under test: it makes the thread of
 * Qt's D-Bus connection manager end as late as a loaded machine may run it.
 * That thread gets a thread-exit handler that sleeps kSlowEndMicroseconds
 * after the thread has left Qt's code and before its thread-specific
 * destructors run (it says "slow bus thread end: armed" on standard error
 * once). A key deleted while that thread ends (as Qt's core library deletes
 * the key of its per-thread data at exit) then waits until the thread is
 * gone, so that the leak check that follows sees it ended, as it would on
 * such a machine. Built without the sanitizers, like the C library whose
 * functions it stands in for down to a thread's last steps. */

#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

extern void* __dso_handle;
int __cxa_thread_atexit_impl(void (*destructor)(void*), void* object, void* dso);

static const char kBusThreadName[] = "QDBusConnection";
static const useconds_t kSlowEndMicroseconds = 50000;
/* The longest a key's deletion waits for the thread to be gone. */
static const int kGoneWaitMilliseconds = 3000;

static __thread int t_looked;
/* Set once the bus thread has begun to end. */
static volatile int g_ending;

static int IsBusThread(void)
{
    char name[17] = {0};
    prctl(PR_GET_NAME, name);
    return strcmp(name, kBusThreadName) == 0;
}

static int BusThreadRuns(void)
{
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
    {
        return 0;
    }
    int found = 0;
    struct dirent* task;
    while (!found && (task = readdir(tasks)) != NULL)
    {
        char path[64];
        char name[32] = {0};
        snprintf(path, sizeof path, "/proc/self/task/%s/comm", task->d_name);
        FILE* comm = fopen(path, "r");
        if (comm)
        {
            found = fgets(name, sizeof name, comm) &&
                    strncmp(name, kBusThreadName, sizeof kBusThreadName - 1) == 0;
            fclose(comm);
        }
    }
    closedir(tasks);
    return found;
}

static void EndSlowly(void* unused)
{
    (void)unused;
    __atomic_store_n(&g_ending, 1, __ATOMIC_SEQ_CST);
    usleep(kSlowEndMicroseconds);
}

int pthread_setspecific(pthread_key_t key, const void* value)
{
    static int (*real)(pthread_key_t, const void*);
    if (!real)
    {
        real = (int (*)(pthread_key_t, const void*))dlsym(RTLD_NEXT, "pthread_setspecific");
    }
    /* Qt names its threads after their start, so each thread is looked at
     * until it has its name once. */
    if (!t_looked && IsBusThread())
    {
        t_looked = 1;
        __cxa_thread_atexit_impl(EndSlowly, NULL, &__dso_handle);
        static const char kArmed[] = "slow bus thread end: armed\n";
        (void)!write(STDERR_FILENO, kArmed, sizeof kArmed - 1);
    }
    return real(key, value);
}

int pthread_key_delete(pthread_key_t key)
{
    static int (*real)(pthread_key_t);
    if (!real)
    {
        real = (int (*)(pthread_key_t))dlsym(RTLD_NEXT, "pthread_key_delete");
    }
    const int result = real(key);
    const struct timespec look = {0, 1000000};
    for (int waited = 0; waited < kGoneWaitMilliseconds &&
                         __atomic_load_n(&g_ending, __ATOMIC_SEQ_CST) && BusThreadRuns();
         ++waited)
    {
        nanosleep(&look, NULL);
    }
    return result;
}
