// Shared fixtures of the view tests.
