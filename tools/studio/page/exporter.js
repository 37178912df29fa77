// Export: the saved show rendered by the server to a video or an animated picture, its progress
// from the server's event stream on a progress bar.

// The job's events until it is done: progress(fraction) on the way; the promise gives the done
// event's data ({ ok, output } or { ok: false, message }).
export function followRender(url, progress, EventSourceImpl = globalThis.EventSource) {
  return new Promise((resolve) => {
    const events = new EventSourceImpl(url);
    events.addEventListener('progress', (e) => {
      try { progress(JSON.parse(e.data).fraction); } catch {}
    });
    events.addEventListener('done', (e) => {
      events.close();
      let data;
      try { data = JSON.parse(e.data); } catch { data = { ok: false, message: 'the render ended without a result' }; }
      resolve(data);
    });
    events.addEventListener('error', () => {
      // The stream closed before its done event: the server is gone or the job unknown.
      if (events.readyState === 2 || events.readyState === 0) {
        events.close();
        resolve({ ok: false, message: 'the connection to the studio was lost during the render' });
      }
    });
  });
}
