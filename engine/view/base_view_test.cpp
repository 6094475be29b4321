// Tests of the view and the frame.
