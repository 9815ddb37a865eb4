// The JavaScript side of app/web_entry.cpp: each chunk of the document goes
// to Module.onChunk(bytes), a view that is valid only during the call.
mergeInto(LibraryManager.library, {
  pelorin_web_chunk: function (bytes, count) {
    Module['onChunk'](HEAPU8.subarray(bytes, bytes + count));
  },
});
