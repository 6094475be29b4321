#pragma once

// CJobQueue: short functions ("jobs") run on a small pool of worker threads.
//
// One static queue with fixed tables: kJobRecords job records and
// kJobListenerNodes listener nodes, nothing allocated after init. A job is
// taken in the "preparing" state, filled in place, then queued; it runs once
// everything it waits for has finished. Jobs can belong to a job list (a
// record of kind kJobKindList that runs nothing and finishes when all its
// members have), can wait for other jobs (dependencies), and outside waiters
// (CJobListener) can wait for jobs while the waiting thread helps by running
// jobs itself.
//
// Ids: every time a record is taken it gets a new id, (serial << 10) | index
// with bit 31 set, so ids are negative. An id is valid while the record at
// its index still carries it; once a job has finished its id is stale, and
// operations that only wait for a job ignore stale ids. A record left
// preparing never runs: chains are built by taking the records of later links
// early, passing their ids on in the job data, and letting each link's
// function end the set-up of the next.
//
// Misuse (ending a stale or non-preparing id, a wrong kind, a bad list id, a
// dependent that is no longer preparing, running out of listener nodes) is a
// fatal error. Running out of records is not: the caller waits until a job
// has finished.
//
// Threads: every operation may be called from any thread, job functions
// included; one lock guards the whole queue and job functions run outside it.

#include <cstdint>

struct SJob;
struct SJobListenerNode;

/// A job's work: called once, on a worker or a waiting thread, with the job's
/// own record (read the arguments from its data words). Runs outside the
/// queue's lock and may call any queue operation.
using JobFunction = void (*)(SJob* job);

/// Job kinds.
constexpr int32_t kJobKindFunction = 1;  ///< runs its function
constexpr int32_t kJobKindList = 6;      ///< runs nothing; finishes when all it waits for has

/// Capacity of the record table and the listener-node pool.
constexpr int32_t kJobRecords = 1024;
constexpr int32_t kJobListenerNodes = 3072;
/// Most worker threads the queue starts.
constexpr int32_t kMaxJobWorkers = 5;

/// A job description: the 23 words a caller fills. Words are pointer-sized so
/// that a data word can carry a pointer.
struct SJob {
  int32_t kind;           ///< kJobKindFunction or kJobKindList
  int32_t list;           ///< id of the job list this job belongs to; 0 for none
  uintptr_t reserved[4];  ///< neither read nor written by the queue; leave 0
  JobFunction function;   ///< required for kJobKindFunction
  uintptr_t data[16];     ///< the caller's arguments

  /// Sets all 23 words to 0.
  void clear();
};

/// A waiter's list of listener nodes: one word, the head. Each node means
/// "waits for one job"; the node leaves the list when that job finishes, so
/// the waiter is released when the list is empty. Every job record holds one
/// for its dependencies; an outside waiter owns its own.
class CJobListener {
 public:
  CJobListener() = default;
  /// Clears any nodes still linked, so that no job finishing later writes
  /// into a destroyed listener.
  ~CJobListener();
  CJobListener(const CJobListener&) = delete;
  CJobListener& operator=(const CJobListener&) = delete;

  /// Unlinks and frees every node of the listener: it then waits for nothing.
  void clear();

  /// True when the listener waits for nothing. Safe to call without the lock.
  bool isEmpty() const;

  SJobListenerNode* head = nullptr;
};

/// Counters of the queue's tables, read under its lock.
struct SJobQueueStats {
  int32_t freeRecords;    ///< records on the free list
  int32_t freeListeners;  ///< listener nodes on the free list
  int32_t queued;         ///< records waiting in the queue
  int32_t idleMask;       ///< bit n set while worker n is idle
  int32_t recordWaits;    ///< times a caller found no free record and slept (since init)
  int32_t wakeUps;        ///< worker events signalled by the queue's operations (since init)
};

class CJobQueue {
 public:
  /// Workers for a processor count: one fewer than the processors, at least
  /// 1 and at most kMaxJobWorkers.
  static int32_t getWorkerCountFor(int32_t processorCount);

  /// Sets up the tables and starts the workers for this machine's processor
  /// count, one at a time, each named "jobQueueWorker%d" with a 1 MB stack.
  /// Called once at start-up; ignored while the queue is running.
  static void init();
  /// The same for a given processor count (tests and benchmarks).
  static void init(int32_t processorCount);

  /// Stops the workers (each finishes the job it runs) and closes their
  /// events. Queued jobs stay queued and no longer run; init clears them.
  static void shutdown();

  /// True between init and shutdown.
  static bool isStarted();
  static int32_t getWorkerCount();
  /// Thread id of worker n (0 when not running).
  static uint32_t getWorkerThreadId(int32_t worker);

  /// Takes a record in the preparing state, clears its description and
  /// returns it for the caller to fill in place; its id goes to idOut. Sleeps
  /// in 1 ms steps while every record is in use.
  static SJob* beginAddJob(int32_t& idOut);

  /// Queues a preparing job (or job list). A job with a list word becomes a
  /// member: the list waits for it. Fatal errors: a stale or non-preparing id,
  /// or a function job without function, "CJobQueue::endAddJob - invalid ID";
  /// a kind other than 1 or 6 "CJobQueue::endAddJob - invalid kind"; a list
  /// word that is not a valid id "CJobQueue::beginAddJob - bogus ID".
  static void endAddJob(int32_t id);

  /// Takes a record as a job list, preparing; answers its id.
  static int32_t beginAddJobList();

  /// Queues a preparing job list and wakes every worker. A stale id, a record
  /// that is not a preparing job list: "CJobQueue::endAddJobList - invalid ID".
  static void endAddJobList(int32_t id);

  /// Takes a record, copies the description into it and queues it (endAddJob).
  static int32_t addJob(const SJob& job);

  /// Makes the dependent job wait for the waited job; when the dependent is a
  /// job list, each of its members now in the queue waits instead. The
  /// dependent must be preparing, else the fatal error "CJobQueue::
  /// addJobDependency - dependent job must be in the 'preparing' state". A
  /// stale waited id links nothing (that job has finished).
  static void addJobDependency(int32_t waitedId, int32_t dependentId);

  /// Makes the listener wait for the job; nothing for a stale id. More than
  /// kJobListenerNodes nodes in use at once is the fatal error
  /// "Too many job listeners!".
  static void addJobListener(CJobListener& listener, int32_t id);

  /// Returns when the listener waits for nothing, running ready jobs on the
  /// calling thread meanwhile. Returns at once when the queue is not running.
  static void waitForListener(const CJobListener& listener);

  /// Runs at most one ready job on the calling thread (nothing when the queue
  /// is not running).
  static void serviceOnce();

  /// True when the id names a record now (queued, preparing or running).
  static bool isValidId(int32_t id);

  /// True while some thread holds the queue's lock (job functions never do).
  static bool isLockHeld();

  /// True while the calling thread runs a job function: a worker, or a
  /// waiting thread that helps. Code that many threads share asks this to
  /// tell the jobs' own calls from a caller outside the jobs.
  static bool isRunningJob();

  static SJobQueueStats getStats();
};
