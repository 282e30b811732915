// Runs of the program inside one module, joined to the end of velquor.js (--post-js), where
// the module's own Asyncify state and C stack are in reach.
//
// A run starts with velquorStartRun and goes on from wait to wait (each wait unwinds the
// program's stack into Asyncify's buffer and gives the thread back to the browser). The page
// may end it in a wait with velquorEndRun: the run is never woken (its timers and key wake-up
// are told it has ended, velquorRunAlive), its unwound stack is freed, the C stack is put back
// to where the run began and the host frees what the program held (velquor_end_run). The next
// run starts on a machine reset to power-on.
Module['velquorRunId'] = 0;
var velquorCurrentRun = null;

Module['velquorRunAlive'] = function (id) {
  return velquorCurrentRun !== null && velquorCurrentRun.id === id;
};

Module['velquorRunning'] = function () { return velquorCurrentRun !== null; };

// Starts a run of velquor_run with its arguments (addresses of C strings the caller owns; the
// run has read them when this returns). Resolves to the run's exit status, or to null when
// the page ended it.
Module['velquorStartRun'] = function (args, keyScript, stopAt) {
  if (velquorCurrentRun) throw new Error('the program is already running');
  var run = { id: ++Module['velquorRunId'], stack: stackSave(), resolve: null };
  velquorCurrentRun = run;
  var status = Module['_velquor_run'](args, keyScript, stopAt);
  if (!Asyncify.currData) {
    velquorCurrentRun = null;
    return Promise.resolve(status);
  }
  return new Promise(function (resolve) {
    run.resolve = resolve;
    Asyncify.whenDone().then(function (ended) {
      if (velquorCurrentRun !== run) return;
      velquorCurrentRun = null;
      resolve(ended);
    });
  });
};

// Ends the run in progress where it waits. False when there is none.
Module['velquorEndRun'] = function () {
  var run = velquorCurrentRun;
  if (!run) return false;
  if (Asyncify.exportCallStack.length) throw new Error('the program can only be ended while it waits');
  velquorCurrentRun = null;
  Module['velquorWake'] = null;
  if (Asyncify.currData) _free(Asyncify.currData);
  Asyncify.currData = null;
  Asyncify.asyncPromiseHandlers = null;
  Asyncify.state = Asyncify.State.Normal;
  stackRestore(run.stack);
  Module['_velquor_end_run']();
  if (run.resolve) run.resolve(null);
  return true;
};
