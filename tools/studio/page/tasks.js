// Work the page spreads over time: several requests at once but not all, and a call put off
// until changes stop coming.

// fn over every item with at most `limit` calls running at once; the results (or the errors,
// as { error }) in the items' order.
export async function mapLimited(items, limit, fn) {
  const results = new Array(items.length);
  let next = 0;
  const worker = async () => {
    while (next < items.length) {
      const i = next++;
      try {
        results[i] = { value: await fn(items[i], i) };
      } catch (error) {
        results[i] = { error };
      }
    }
  };
  await Promise.all(Array.from({ length: Math.min(limit, items.length) }, worker));
  return results;
}

// fn called once `ms` after the last of a run of calls, with that call's arguments; flush()
// calls it at once when a call is waiting, cancel() forgets it.
export function debounce(fn, ms, timers = globalThis) {
  let timer = null, args = null;
  const run = () => {
    timer = null;
    const a = args;
    args = null;
    return fn(...a);
  };
  const debounced = (...a) => {
    args = a;
    if (timer !== null) timers.clearTimeout(timer);
    timer = timers.setTimeout(run, ms);
  };
  debounced.flush = () => {
    if (timer === null) return undefined;
    timers.clearTimeout(timer);
    return run();
  };
  debounced.cancel = () => {
    if (timer !== null) timers.clearTimeout(timer);
    timer = null;
    args = null;
  };
  debounced.pending = () => timer !== null;
  return debounced;
}

// fn run at once when idle; called while it runs, it runs once more after, however many calls
// came meanwhile. The promise settles when a run that began after the call has ended.
export function coalesce(fn) {
  let running = null, again = null;
  const run = () => {
    running = (async () => {
      try { await fn(); } finally { running = null; }
    })();
    return running;
  };
  return () => {
    if (!running) return run();
    if (!again) again = running.catch(() => {}).then(() => { again = null; return run(); });
    return again;
  };
}
