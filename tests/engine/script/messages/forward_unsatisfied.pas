procedure Later; forward;

begin
  Later;
end.

(*expect
[Error] (1:11): Unsatisfied forward declaration 'Later'
*)
