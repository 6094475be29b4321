// Tests of the render passes.
