// The caller-ID panel of the demo page.
