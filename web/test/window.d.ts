// What the page (src/page.js) and the benchmark keep on the page's window,
// as the tests and the benchmark read it from outside.
export {};

declare global {
  interface Window {
    pelorinStats: {
      workerCreatedAt: number;
      readyAt: number | null;
      workerReadyMs: number | null;
      listedAt: number | null;
      conversions: {
        name: string;
        bytes: number;
        convertMs: number;
        roundTripMs: number;
        shownAt: number;
      }[];
    };
    benchStart: number;
    benchPicked: number;
    emptyReadyAt: number;
    benchPainted: number;
    frameGap: number;
    frameGapAfterPick: number;
    frameLoop: number;
    releaseWorker: () => void;
  }
}
