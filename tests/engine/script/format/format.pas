// Format with %d %s %x %f %g %% and width, precision and alignment.
begin
  WRITELN(Format('%d items of %s', [3, 'text']));
  WRITELN(Format('[%5d][%-5d][%.3d][%x][%4x]', [42, 42, 7, 255, 10]));
  WRITELN(Format('%.2f %f %g %%', [3.14159, 2.0, 0.5]));
  WRITELN(Format('[%6s][%-6s][%.2s]', ['ab', 'ab', 'abcdef']));
  WRITELN(Format('%s%s', ['a', 'b']));
end.

(*expect
3 items of text
[   42][42   ][007][FF][   A]
3.14 2.00 0.5 %
[    ab][ab    ][ab]
ab
*)
