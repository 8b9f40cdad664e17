begin
  Break;
end.

(*expect
[Error] (2:3): 'BREAK' outside of a loop
*)
