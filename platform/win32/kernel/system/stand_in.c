/* An empty shared object: it stands in for a compiler run-time library that callers only probe
   for by name. */
