// Scheme handler factories of the built-in test pages.
void RegisterSchemeFactories() {}
